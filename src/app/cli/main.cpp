// valo-cli: the operations of the certificate client from a terminal or a script.

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/about_text.h"
#include "app/cli/agreement_text.h"
#include "app/cli/argument_input.h"
#include "app/cli/bridge_runner.h"
#include "app/cli/check_command.h"
#include "app/cli/command_line.h"
#include "app/cli/reminder_command.h"
#include "app/cli/startup_check.h"
#include "app/cli/state_root_claim.h"
#include "app/cli/sub_command_process.h"
#include "app/cli/terminal_ui.h"
#include "app/core_dumps.h"
#include "platform/linux/linux_platform.h"
#include "session/context.h"
#include "session/sys_config.h"

namespace valo::cli {
namespace {

int runCommand(const CommandLine& commandLine) {
  if (commandLine.command == Command::kSubCommand) return runSubCommand(commandLine);
  std::ifstream scriptFile;
  // An empty script name and "-" both mean standard input.
  const bool scriptFromStdin = commandLine.command == Command::kRun &&
                               (commandLine.scriptFile.empty() || commandLine.scriptFile == "-");
  if (commandLine.command == Command::kRun && !scriptFromStdin) {
    // The script is opened before the state root is claimed or the gateway is asked, so a missing
    // file fails at once with kExitFailed.
    scriptFile.open(commandLine.scriptFile, std::ios::binary);
    if (!scriptFile) {
      std::cerr << "valo-cli: cannot open " << commandLine.scriptFile << '\n';
      return kExitFailed;
    }
  }

  platform::LinuxPlatform platform;
  std::optional<platform::StateRootLock> stateRootLock;
  // A returned status is the exit status when the state root cannot be claimed; otherwise
  // stateRootLock is filled and held until this function returns.
  if (std::optional<int> status = claimStateRoot(
          platform.environment().stateRoot(), platform.environment().get("USERPROFILE") + "/NOSK",
          std::cerr, stateRootLock)) {
    return *status;
  }
  TerminalUiOptions options;
  // Questions are asked only when standard input is a terminal, and progress is shown only when
  // standard error is one.
  options.interactive = isatty(STDIN_FILENO) != 0;
  options.progressOnTerminal = isatty(STDERR_FILENO) != 0;
  options.autoAnswer = commandLine.autoAnswer;
  options.installComponent = commandLine.installComponent;
  options.agreementText = agreementText();
  options.inputFd = STDIN_FILENO;
  TerminalUi ui(std::cin, std::cerr, options);
  Context context(platform.services(ui), programGatewayEndpoint(platform.environment()));

  // The version check runs before any call or script line, so an outdated client stops here with
  // the check's status.
  if (std::optional<int> status = checkVersionAtStart(context, std::cerr)) return *status;

  // The lambda lets the runner read a further input line from standard input, prompting on
  // standard error.
  BridgeRunner runner(
      context, ui,
      [](const std::string& prompt) {
        return readArgumentLine(std::cin, STDIN_FILENO, std::cerr, prompt);
      },
      std::cout, std::cerr);
  if (commandLine.command == Command::kCall) {
    return runner.call(commandLine.method, commandLine.arguments);
  }
  // Messages about a script read from standard input name it "<stdin>"; otherwise they use the
  // file name as given.
  if (scriptFromStdin) return runner.run(std::cin, "<stdin>");
  return runner.run(scriptFile, commandLine.scriptFile);
}

}  // namespace

// Returns the process exit status: help, version and about print to standard output and return
// kExitRan, parse errors and calls of the wrong shape return kExitUsage, and the rest goes to
// runCommand.
int runMain(const std::vector<std::string>& args) {
  // The reminder's commands never log in nor reach the gateway, so they skip the
  // version check and the page's option set.
  if (!args.empty() && (args[0] == "check" || args[0] == "reminder")) {
    // The words after "check" or "reminder" reach that program unparsed, e.g. "reminder status"
    // passes {"status"}.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    try {
      return args[0] == "check" ? runCheckProgram(rest, std::cout, std::cerr)
                                : runReminder(rest, std::cout, std::cerr);
    } catch (const std::exception& error) {
      std::cerr << "valo-cli: " << error.what() << '\n';
      return kExitFailed;
    }
  }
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
  // Before any password is read.
  valo::disableCoreDumps();
  // argv[0], the program name, is dropped before parsing.
  return valo::cli::runMain(std::vector<std::string>(argv + 1, argv + argc));
}
