/*
 * Runs one sub-command in this process, reading every local input before the gateway is contacted.
 * It reads the dialog answers from the option files, then the login password, then claims the
 * state root. Only after that does it build the terminal UI and the session context, check the
 * client version and hand everything to SubCommandRunner. A failure at any step before the runner
 * returns its exit status at once, so nothing after it runs and no login happens.
 */
#include "app/cli/sub_command_process.h"

#include <unistd.h>

#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "app/cli/agreement_text.h"
#include "app/cli/argument_input.h"
#include "app/cli/secret_input.h"
#include "app/cli/startup_check.h"
#include "app/cli/state_root_claim.h"
#include "app/cli/sub_commands.h"
#include "app/cli/terminal_ui.h"
#include "platform/linux/linux_platform.h"
#include "session/context.h"
#include "session/sys_config.h"

namespace valo::cli {
namespace {

// The answers the options give to the PFX dialogs; false (with the message shown) when a
// file cannot be read.
bool readDialogAnswers(const SubCommandOptions& sub, std::map<std::string, std::string>& answers) {
  // The PFX password file answers both the "password" and the "currentPassword" dialog keys, so it
  // is read twice, once for each key.
  const std::pair<const std::string*, const char*> files[] = {
      {&sub.pfxPasswordFile, "password"},
      {&sub.pfxPasswordFile, "currentPassword"},
      {&sub.newPfxPasswordFile, "newPassword"},
      {&sub.nssPasswordFile, "nssPassword"}};
  for (const auto& [file, key] : files) {
    // An empty path means the option was not given, and that answer is left to the dialog.
    if (file->empty()) continue;
    std::string failure;
    std::optional<std::string> secret = readFirstLine(*file, &failure);
    if (!secret) {
      std::cerr << "valo-cli: " << failure << '\n';
      return false;
    }
    // A later entry with the same key would overwrite an earlier one; the four keys here are
    // distinct.
    answers[key] = *secret;
  }
  if (!sub.pfxPath.empty()) answers["path"] = sub.pfxPath;
  if (!sub.browsers.empty()) answers["browsers"] = sub.browsers;
  return true;
}

// A renewal answers the new file's dialog apart: the same passwords, its own path (or the
// dialog's default).
std::optional<std::map<std::string, std::string>> newFileAnswers(
    const SubCommandOptions& sub, const std::map<std::string, std::string>& answers) {
  if (sub.command != SubCommand::kRenew) return std::nullopt;
  std::map<std::string, std::string> renewed = answers;
  // The current PFX's --pfx-path must not answer the new file's location, so the path is dropped.
  // Without --new-pfx-path, the new-file dialog keeps its own default.
  renewed.erase("path");
  if (!sub.newPfxPath.empty()) renewed["path"] = sub.newPfxPath;
  return renewed;
}

// --otp-from is checked first; checkSubCommandOptions already refuses both being given together.
OtpReader otpReaderFor(const SubCommandOptions& sub) {
  if (!sub.otpFrom.empty()) {
    return [file = sub.otpFrom](std::string& failure) { return readFirstLine(file, &failure); };
  }
  if (!sub.otpCommand.empty()) {
    return [command = sub.otpCommand](std::string& failure) {
      return commandOutput(command, &failure);
    };
  }
  // The prompting reader never sets `failure`, so an empty result from it means the input ended.
  // verifyOtp treats that as a cancellation rather than a failed source.
  return [](std::string&) {
    return readArgumentLine(std::cin, STDIN_FILENO, std::cerr, "OTP 驗證碼: ");
  };
}

}  // namespace

// Everything the sub-command needs from files and the terminal is read before the gateway
// is asked anything, so a missing file costs no login.
int runSubCommand(const CommandLine& commandLine) {
  const SubCommandOptions& sub = commandLine.sub;
  std::map<std::string, std::string> answers;
  if (!readDialogAnswers(sub, answers)) return kExitFailed;
  std::optional<std::string> password;
  if (!sub.passwordFile.empty()) {
    std::string failure;
    password = readFirstLine(sub.passwordFile, &failure);
    if (!password) {
      std::cerr << "valo-cli: " << failure << '\n';
      return kExitFailed;
    }
  } else {
    password = readArgumentLine(std::cin, STDIN_FILENO, std::cerr, "看盤密碼: ");
    // When standard input gives nothing, the password becomes empty. logIn then reports the blank
    // password with the usage status instead of calling the gateway.
    if (!password) password = "";
  }

  platform::LinuxPlatform platform;
  std::optional<platform::StateRootLock> stateRootLock;
  // The key folder is the NOSK folder under the environment's USERPROFILE, and it is checked
  // together with the state root.
  if (std::optional<int> status = claimStateRoot(
          platform.environment().stateRoot(), platform.environment().get("USERPROFILE") + "/NOSK",
          std::cerr, stateRootLock)) {
    return *status;
  }
  TerminalUiOptions options;
  // Questions are put interactively only when standard input is a terminal; progress lines only
  // when standard error is one.
  options.interactive = isatty(STDIN_FILENO) != 0;
  options.progressOnTerminal = isatty(STDERR_FILENO) != 0;
  options.autoAnswer = commandLine.autoAnswer;
  options.installComponent = commandLine.installComponent;
  options.agreementText = agreementText();
  options.inputFd = STDIN_FILENO;
  // newFileAnswers copies `answers` here, so it must run before `answers` is moved into the
  // options.
  options.newFileAnswers = newFileAnswers(sub, answers);
  options.dialogAnswers = std::move(answers);
  TerminalUi ui(std::cin, std::cerr, options);
  Context context(platform.services(ui), programGatewayEndpoint(platform.environment()));
  // An unreachable gateway ends with kExitUnreachable (4) instead of the default kExitFailed.
  if (std::optional<int> status = checkVersionAtStart(context, std::cerr, kExitUnreachable)) {
    return *status;
  }
  // The password is moved into the runner, which overwrites it when it is destroyed.
  SubCommandRunner runner(context, ui, sub, std::move(*password), otpReaderFor(sub), std::cout,
                          std::cerr);
  return runner.run();
}

}  // namespace valo::cli
