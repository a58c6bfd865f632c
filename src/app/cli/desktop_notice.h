#ifndef VALO_APP_CLI_DESKTOP_NOTICE_H_
#define VALO_APP_CLI_DESKTOP_NOTICE_H_

#include <chrono>
#include <functional>
#include <string>

namespace valo::cli {

// A desktop notification with one action, "open", that opens the program's window.
struct DesktopNotice {
  std::string summary;
  std::string body;
  std::string openLabel;  // the label of the action
};

enum class NoticeOutcome {
  kNoSession,  // no session bus: nothing shown, which is no error
  kNotShown,   // the bus has no notification service or it refused the notice
  kShown,      // shown; closed or left alone
  kOpened,     // shown, and the user chose to open the window
};

class NoticeSender {
 public:
  virtual ~NoticeSender() = default;
  virtual NoticeOutcome send(const DesktopNotice& notice) = 0;
};

// Sends notices to org.freedesktop.Notifications on the session bus through GDBus. The
// bus is $DBUS_SESSION_BUS_ADDRESS, else $XDG_RUNTIME_DIR/bus when that socket exists;
// nothing is launched to make one. When the service supports actions, send() waits up to
// `waitForAction` for the user's answer and runs `openWindow` when the action is chosen.
class DBusNoticeSender : public NoticeSender {
 public:
  DBusNoticeSender(std::chrono::milliseconds waitForAction, std::function<void()> openWindow);
  NoticeOutcome send(const DesktopNotice& notice) override;

 private:
  std::chrono::milliseconds waitForAction_;
  std::function<void()> openWindow_;
};

// The address of the session bus as DBusNoticeSender finds it, or "" when there is none.
std::string sessionBusAddress();

}  // namespace valo::cli

#endif  // VALO_APP_CLI_DESKTOP_NOTICE_H_
