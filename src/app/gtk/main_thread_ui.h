#ifndef VALO_APP_GTK_MAIN_THREAD_UI_H_
#define VALO_APP_GTK_MAIN_THREAD_UI_H_

#include <functional>
#include <thread>

#include "platform/ui.h"

namespace valo::gtk {

// The window's user interface for work that may run off the GTK main thread (the version
// check runs beside the loading page). A call made on the main thread goes straight to
// `ui`; a call from another thread is run on the main thread, and the caller waits for its
// answer, so GTK is only ever touched where it may be. The main thread must keep running
// its main loop while other threads call (a thread blocked waiting for them would never
// see the call). Construct it on the main thread.
class MainThreadUi : public platform::Ui {
 public:
  explicit MainThreadUi(platform::Ui& ui);

  platform::MessageResult messageBox(const std::string& text, platform::MessageButtons buttons,
                                     const std::string& caption) override;
  using platform::Ui::messageBox;
  void showNotice(const std::string& text) override;
  void showProgress(const std::string& title, const std::string& subtitle, int position, int range,
                    const std::string& message) override;
  void pauseForReader(std::chrono::milliseconds duration) override;
  bool runAgreement() override;
  void showAbout() override;
  bool askToInstall(const std::string& text, const std::string& caption) override;
  bool opensFilesOnDesktop() const override { return ui_.opensFilesOnDesktop(); }
  void issuedCertificate(platform::IssuedCertState state) override;
  bool runDialog(platform::Dialog& dialog) override;

 private:
  // Runs `call` on the main thread and returns when it has.
  void onMainThread(const std::function<void()>& call);

  platform::Ui& ui_;
  const std::thread::id mainThread_;
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_MAIN_THREAD_UI_H_
