#ifndef VALO_APP_CLI_COMMAND_LINE_H_
#define VALO_APP_CLI_COMMAND_LINE_H_

#include <string>
#include <vector>

#include "app/cli/exit_status.h"
#include "app/cli/sub_command_line.h"

namespace valo::cli {

// How questions are answered when nobody is asked.
enum class AutoAnswer { kNone, kYes, kNo };

// kSubCommandHelp: --help given with a sub-command.
enum class Command { kCall, kRun, kSubCommand, kHelp, kSubCommandHelp, kVersion, kAbout };

struct CommandLine {
  Command command = Command::kHelp;
  AutoAnswer autoAnswer = AutoAnswer::kNone;
  // --install-component: yes to the security component's question.
  bool installComponent = false;
  // kCall: the method name as given and its arguments ("-" still unread).
  std::string method;
  std::vector<std::string> arguments;
  // kRun: the script file; empty or "-" for standard input.
  std::string scriptFile;
  // kSubCommand, kSubCommandHelp: the sub-command and its options.
  SubCommandOptions sub;
};

struct ParseResult {
  bool ok = false;
  CommandLine commandLine;
  std::string error;  // when !ok
};

// Parses the arguments after the program name. Options (--yes, --no, --help, --version,
// --about) may come before the command and, for `run`, after it; the words after
// `call METHOD` are the method's arguments, whatever they look like. --help, --version and
// --about win over everything else, in that order. The method name and argument count are checked
// later, against the bridge.
ParseResult parseCommandLine(const std::vector<std::string>& args);

// The text of --help, with the bridge methods and their arguments.
std::string usageText();

}  // namespace valo::cli

#endif  // VALO_APP_CLI_COMMAND_LINE_H_
