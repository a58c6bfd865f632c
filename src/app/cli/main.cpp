// valo-cli: the operations of the certificate client from a terminal or a script.

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "app/cli/about_text.h"
#include "app/cli/argument_input.h"
#include "app/cli/bridge_runner.h"
#include "app/cli/command_line.h"
#include "app/cli/secret_input.h"
#include "app/cli/startup_check.h"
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
  const std::pair<const std::string*, const char*> files[] = {
      {&sub.pfxPasswordFile, "password"},
      {&sub.pfxPasswordFile, "currentPassword"},
      {&sub.newPfxPasswordFile, "newPassword"}};
  for (const auto& [file, key] : files) {
    if (file->empty()) continue;
    std::optional<std::string> secret = readFirstLine(*file);
    if (!secret) {
      std::cerr << "valo-cli: cannot read " << *file << '\n';
      return false;
    }
    answers[key] = *secret;
  }
  if (!sub.pfxPath.empty()) answers["path"] = sub.pfxPath;
  return true;
}

OtpReader otpReaderFor(const SubCommandOptions& sub) {
  if (!sub.otpFrom.empty()) {
    return [file = sub.otpFrom] { return readFirstLine(file); };
  }
  if (!sub.otpCommand.empty()) {
    return [command = sub.otpCommand] { return commandOutput(command); };
  }
  return [] { return readArgumentLine(std::cin, STDIN_FILENO, std::cerr, "OTP 驗證碼: "); };
}

// A sub-command: everything it needs from files and the terminal is read before the
// gateway is asked anything, so a missing file costs no login.
int runSubCommand(const CommandLine& commandLine) {
  const SubCommandOptions& sub = commandLine.sub;
  std::map<std::string, std::string> answers;
  if (!readDialogAnswers(sub, answers)) return kExitFailed;
  std::optional<std::string> password;
  if (!sub.passwordFile.empty()) {
    password = readFirstLine(sub.passwordFile);
    if (!password) {
      std::cerr << "valo-cli: cannot read " << sub.passwordFile << '\n';
      return kExitFailed;
    }
  } else {
    password = readArgumentLine(std::cin, STDIN_FILENO, std::cerr, "看盤密碼: ");
    if (!password) password = "";
  }

  platform::LinuxPlatform platform;
  TerminalUiOptions options;
  options.interactive = isatty(STDIN_FILENO) != 0;
  options.progressOnTerminal = isatty(STDERR_FILENO) != 0;
  options.autoAnswer = commandLine.autoAnswer;
  options.inputFd = STDIN_FILENO;
  options.dialogAnswers = std::move(answers);
  TerminalUi ui(std::cin, std::cerr, platform.clock(), options);
  Context context(platform.services(ui), programGatewayEndpoint(platform.environment()));
  if (std::optional<int> status = checkVersionAtStart(context, std::cerr, kExitUnreachable)) {
    return *status;
  }
  SubCommandRunner runner(context, ui, sub, std::move(*password), otpReaderFor(sub), std::cout,
                          std::cerr);
  return runner.run();
}

int runCommand(const CommandLine& commandLine) {
  if (commandLine.command == Command::kSubCommand) return runSubCommand(commandLine);
  std::ifstream scriptFile;
  const bool scriptFromStdin = commandLine.command == Command::kRun &&
                               (commandLine.scriptFile.empty() || commandLine.scriptFile == "-");
  if (commandLine.command == Command::kRun && !scriptFromStdin) {
    scriptFile.open(commandLine.scriptFile, std::ios::binary);
    if (!scriptFile) {
      std::cerr << "valo-cli: cannot open " << commandLine.scriptFile << '\n';
      return kExitFailed;
    }
  }

  platform::LinuxPlatform platform;
  TerminalUiOptions options;
  options.interactive = isatty(STDIN_FILENO) != 0;
  options.progressOnTerminal = isatty(STDERR_FILENO) != 0;
  options.autoAnswer = commandLine.autoAnswer;
  options.inputFd = STDIN_FILENO;
  TerminalUi ui(std::cin, std::cerr, platform.clock(), options);
  Context context(platform.services(ui), programGatewayEndpoint(platform.environment()));

  if (std::optional<int> status = checkVersionAtStart(context, std::cerr)) return *status;

  BridgeRunner runner(
      context, ui,
      [](const std::string& prompt) {
        return readArgumentLine(std::cin, STDIN_FILENO, std::cerr, prompt);
      },
      std::cout, std::cerr);
  if (commandLine.command == Command::kCall) {
    return runner.call(commandLine.method, commandLine.arguments);
  }
  if (scriptFromStdin) return runner.run(std::cin, "<stdin>");
  return runner.run(scriptFile, commandLine.scriptFile);
}

}  // namespace

int runMain(const std::vector<std::string>& args) {
  const ParseResult parsed = parseCommandLine(args);
  if (!parsed.ok) {
    std::cerr << "valo-cli: " << parsed.error << "\nTry 'valo-cli --help'.\n";
    return kExitUsage;
  }
  switch (parsed.commandLine.command) {
    case Command::kHelp:
      std::cout << usageText();
      return kExitRan;
    case Command::kSubCommandHelp:
      std::cout << subCommandHelp(parsed.commandLine.sub.command);
      return kExitRan;
    case Command::kVersion:
      std::cout << kClientVersion << '\n';
      return kExitRan;
    case Command::kAbout:
      std::cout << aboutText(builtInGatewayEndpoint(), builtInEndpointIsDemo());
      return kExitRan;
    case Command::kCall:
      // A call that cannot run is a usage error before anything reaches the gateway.
      if (std::optional<std::string> error =
              checkCallShape(parsed.commandLine.method, parsed.commandLine.arguments.size())) {
        std::cerr << "valo-cli: " << *error << '\n';
        return kExitUsage;
      }
      break;
    case Command::kRun:
    case Command::kSubCommand:
      break;
  }
  try {
    return runCommand(parsed.commandLine);
  } catch (const std::exception& error) {
    // Nothing below is meant to throw; if it does, fail plainly rather than abort.
    std::cerr << "valo-cli: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace valo::cli

int main(int argc, char** argv) {
  return valo::cli::runMain(std::vector<std::string>(argv + 1, argv + argc));
}
