#ifndef VALO_APP_CLI_SUB_COMMANDS_H_
#define VALO_APP_CLI_SUB_COMMANDS_H_

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/reply_fields.h"
#include "app/cli/sub_command_line.h"
#include "app/cli/terminal_ui.h"
#include "app/script_bridge.h"
#include "session/context.h"

namespace valo::cli {

// Gives the one-time password after it has been sent; nullopt when the user gives none
// (the panel is closed) or, with `failure` set to why, when the source the command line
// named (a file, a command) fails.
using OtpReader = std::function<std::optional<std::string>(std::string& failure)>;

// Runs one sub-command as the page runs its function around the bridge methods: the same
// questions in the same order, the same messages. It logs in first and logs out at its
// end. Results and the page's messages go to `out`; the message of the failure that ends
// it goes to `err`. run() returns the exit status.
class SubCommandRunner {
 public:
  SubCommandRunner(Context& context, TerminalUi& ui, SubCommandOptions options,
                   std::string password, OtpReader readOtp, std::ostream& out, std::ostream& err);
  ~SubCommandRunner();
  SubCommandRunner(const SubCommandRunner&) = delete;
  SubCommandRunner& operator=(const SubCommandRunner&) = delete;

  int run();

 private:
  struct FnStatus {
    std::string text;
    int certCount = 0;
    int effectCertCount = 0;
  };

  ReplyFields call(const char* method, const std::vector<std::string>& arguments);
  // Shows the reply's message (or `fallback` when it has none) on `err` and returns the
  // exit status of its code.
  int fail(const ReplyFields& reply, const std::string& fallback = "");
  int logIn();
  // Queries and adjusts the function status as the page does before it sets its buttons.
  FnStatus refreshStatus();
  void showStatus(const FnStatus& status);
  void showCertInfo();
  // The PFX file the operation wrote or used, when it went through one.
  void showPfxPath();
  // Apply (position 0) or renew (position 1), with the OTP panel when the status asks.
  int issue(size_t position);
  // The OTP panel; nullopt once the code is verified, else the exit status.
  std::optional<int> verifyOtp(const std::string& status, size_t position);
  // Hands the certificate to the browsers (deployCert); the exit status.
  int deploy();
  int runOperation(const char* method, const char* doneText);
  int logOutAsked();
  // The one-time password is typed rather than taken from a file or a command.
  bool otpInteractive() const;

  Context& context_;
  TerminalUi& ui_;
  SubCommandOptions options_;
  std::string password_;
  OtpReader readOtp_;
  std::ostream& out_;
  std::ostream& err_;
  std::string id_;
  bool loggedIn_ = false;
  bool hasContact_ = false;
  std::vector<std::string> phones_;
  std::string currentStatus_;
  ScriptBridge bridge_;
};

}  // namespace valo::cli

#endif  // VALO_APP_CLI_SUB_COMMANDS_H_
