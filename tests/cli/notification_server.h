#ifndef VALO_TESTS_CLI_NOTIFICATION_SERVER_H_
#define VALO_TESTS_CLI_NOTIFICATION_SERVER_H_

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GMainLoop GMainLoop;

namespace valo::test {

// A private session bus (its own dbus-daemon) with a small notification service on it
// that records every notice it gets and answers as told: the user chooses the default
// action, closes the notice, or does nothing.
class NotificationServer {
 public:
  enum class Answer { kChooseDefault, kClose, kNothing };
  struct Notice {
    std::string appName;
    std::string summary;
    std::string body;
    std::vector<std::string> actions;
    std::string desktopEntry;
  };

  explicit NotificationServer(Answer answer);
  ~NotificationServer();
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  // False when the bus or the service could not be started (`error` says why).
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // The bus address, for DBUS_SESSION_BUS_ADDRESS.
  const std::string& address() const { return address_; }
  std::vector<Notice> notices();

 private:
  void serve();

  Answer answer_;
  pid_t daemon_ = -1;
  std::string address_;
  bool ok_ = false;
  std::string error_;
  std::mutex mutex_;
  std::vector<Notice> notices_;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  bool ready_ = false;
  std::condition_variable readyChanged_;
};

}  // namespace valo::test

#endif  // VALO_TESTS_CLI_NOTIFICATION_SERVER_H_
