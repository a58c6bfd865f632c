#ifndef VALO_APP_GTK_GTK_UI_H_
#define VALO_APP_GTK_GTK_UI_H_

#include <gtk/gtk.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/gtk/progress_dialog.h"
#include "app/gtk/web_host.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace valo::gtk {

// The desktop's user interface: GTK message boxes with the program's caption, the shared
// progress window, the agreement dialog, the about box and the program's dialog models. Every
// dialog is modal over the main window once the main window is on screen; before that (the start-up
// check runs while it is still hidden) the dialogs stand alone in the middle of the screen.
class GtkUi : public platform::Ui {
 public:
  // `clock` times the progress window's pauses and the reading pauses; the program gives
  // it a MainLoopClock, so the windows repaint during them.
  GtkUi(WebHost& web, platform::Clock& clock);
  ~GtkUi() override;

  // The main window, the parent of every dialog; null when there is none.
  void setMainWindow(GtkWindow* window) { mainWindow_ = window; }

  platform::MessageResult messageBox(const std::string& text, platform::MessageButtons buttons,
                                     const std::string& caption) override;
  using platform::Ui::messageBox;
  void showProgress(const std::string& title, const std::string& subtitle, int position, int range,
                    const std::string& message) override;
  // The window is on screen, so a person gets the time to read it.
  void pauseForReader(std::chrono::milliseconds duration) override { clock_.sleepFor(duration); }
  bool runAgreement() override;
  void showAbout() override;
  // The deployment dialogs in their own window; every other dialog in the generic one.
  bool runDialog(platform::Dialog& dialog) override;
  // A certificate issued and not stored: a message box pointing at the page's download
  // button.
  void issuedCertificate(platform::IssuedCertState state) override;

  const CVALOPrcsDlg& progressDialog() const { return progress_; }

 private:
  // The main window when it is shown, else null.
  GtkWindow* mainParent() const;
  // The innermost dialog window open, else mainParent(): a message box that a dialog
  // shows stands over that dialog.
  GtkWindow* parent() const;

  WebHost& web_;
  platform::Clock& clock_;
  GtkWindow* mainWindow_ = nullptr;
  std::vector<GtkWindow*> openDialogs_;
  CVALOPrcsDlg progress_;
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_GTK_UI_H_
