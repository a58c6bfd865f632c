/*
 * Parses the words after the program name into a CommandLine, and builds the usage text. The
 * parser walks the words once and routes each by the state gathered so far. After `call`, words
 * become the method and its arguments, and after a sub-command, that sub-command's options get the
 * word first. Otherwise it looks for common options, the command word and a run script file. Only
 * the first error is kept, and help, version and about win over every error. The usage text joins
 * fixed blocks, the sub-command list and the bridge method table.
 */
#include "app/cli/command_line.h"

#include <cctype>

#include "app/script_bridge.h"

namespace valo::cli {
namespace {

ParseResult failure(std::string error) {
  ParseResult result;
  result.error = std::move(error);
  return result;
}

// The options any command line takes.
const std::vector<std::string>& commonOptions() {
  // The names offered as suggestions for a mistyped option, next to the sub-command's own.
  static const std::vector<std::string> options = {"--yes",  "--no",      "--install-component",
                                                   "--help", "--version", "--about"};
  return options;
}

// " (did you mean X?)" for the candidate nearest to `word`, or "".
std::string suggestion(std::string_view word, const std::vector<std::string>& candidates) {
  const std::string nearest = closestWord(word, candidates);
  return nearest.empty() ? "" : " (did you mean " + nearest + "?)";
}

// Sub-command options become candidates only when a sub-command came earlier on the line; an
// option placed before it is matched against the common options alone.
std::string unknownOption(const std::string& arg, bool haveSubCommand, SubCommand command) {
  std::vector<std::string> candidates = commonOptions();
  if (haveSubCommand) {
    for (std::string& name : subCommandOptionNames(command)) candidates.push_back(std::move(name));
  }
  // Only the part before "=" is compared, so "--dasy=5" is matched as "--dasy".
  return "unknown option " + arg + suggestion(arg.substr(0, arg.find('=')), candidates);
}

std::string unknownCommand(const std::string& arg) {
  // The candidates are call, run and each sub-command's name.
  std::vector<std::string> candidates = {"call", "run"};
  for (const SubCommandInfo& info : subCommands()) candidates.push_back(info.name);
  return "unknown command " + arg + suggestion(arg, candidates);
}

}  // namespace

ParseResult parseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool yes = false;
  bool no = false;
  bool help = false;
  bool version = false;
  bool about = false;
  bool haveCommand = false;
  bool haveMethod = false;
  bool haveScriptFile = false;
  std::string error;

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After `call METHOD` every word is an argument; a method name never starts with a dash.
    if (haveCommand && line.command == Command::kCall && (haveMethod || arg[0] != '-')) {
      if (!haveMethod) {
        line.method = arg;
        haveMethod = true;
      } else {
        line.arguments.push_back(arg);
      }
      continue;
    }
    // The sub-command's own options get the word first; when it is not one of them, the word falls
    // through to the common options below.
    if (haveCommand && line.command == Command::kSubCommand &&
        takeSubCommandOption(args, i, line.sub, error)) {
      continue;
    }
    if (arg == "--yes") {
      yes = true;
    } else if (arg == "--install-component") {
      line.installComponent = true;
    } else if (arg == "--no") {
      no = true;
    } else if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else if (arg == "--about") {
      about = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      // Only the first error is kept, so the message names the earliest problem.
      if (error.empty()) {
        error = unknownOption(arg, haveCommand && line.command == Command::kSubCommand,
                              line.sub.command);
      }
    } else if (!haveCommand) {
      if (arg == "call") {
        line.command = Command::kCall;
      } else if (arg == "run") {
        line.command = Command::kRun;
      } else if (const SubCommandInfo* sub = findSubCommand(arg)) {
        line.command = Command::kSubCommand;
        line.sub.command = sub->command;
      } else if (error.empty()) {
        error = unknownCommand(arg);
      }
      // A command word met after an earlier error does not count, so the following words are still
      // read as if no command were given.
      haveCommand = error.empty();
    } else if (line.command == Command::kSubCommand) {
      if (error.empty()) error = "unexpected argument " + arg;
    } else if (!haveScriptFile) {
      line.scriptFile = arg;
      haveScriptFile = true;
    } else if (error.empty()) {
      error = "run takes at most one file";
    }
  }

  ParseResult result;
  // This is checked before the error, so "valo-cli --bogus --help" prints the help. The order is
  // sub-command help, help, version, about: "check --help --version" gives the check's help.
  if (help || version || about) {
    const bool subHelp = help && haveCommand && line.command == Command::kSubCommand;
    line.command = subHelp   ? Command::kSubCommandHelp
                   : help    ? Command::kHelp
                   : version ? Command::kVersion
                             : Command::kAbout;
    result.ok = true;
    result.commandLine = std::move(line);
    return result;
  }
  if (!error.empty()) return failure(error);
  // --yes and --no are compared only once no earlier error stands.
  if (yes && no) return failure("--yes and --no exclude each other");
  if (!haveCommand) return failure("no command given");
  // "call" with nothing after it, or only options, fails here.
  if (line.command == Command::kCall && !haveMethod) {
    return failure("call needs a method name");
  }
  if (line.command == Command::kSubCommand) {
    const std::string problem = checkSubCommandOptions(line.sub);
    if (!problem.empty()) return failure(problem);
  }
  line.autoAnswer = yes ? AutoAnswer::kYes : no ? AutoAnswer::kNo : AutoAnswer::kNone;
  result.ok = true;
  result.commandLine = std::move(line);
  return result;
}

namespace {

// The usage text's blocks; usageText joins them as head, sub-command list, reminder commands,
// options, bridge help, method list and tail.
constexpr char kUsageHead[] =
    R"(Usage: valo-cli SUB-COMMAND --id ID [OPTIONS]   ('valo-cli SUB-COMMAND --help' for its options)
       valo-cli [OPTIONS] call METHOD [ARG...]
       valo-cli [OPTIONS] run [FILE]
       valo-cli check [--days N] [--json] [--notify]
       valo-cli reminder enable|disable|status

Runs the operations of the certificate client from a terminal or a script.

Sub-commands (the main page's functions):
)";

constexpr char kUsageOptions[] = R"(
Options:
  --yes        Answer every question of the operation with OK and accept the agreement
               without asking.
  --no         Answer every question with Cancel and decline the agreement.
               Without either, questions are asked on the terminal; when standard input
               is not a terminal they are answered Cancel.
  --install-component  Yes to installing the security component when the gateway
               offers a package of this system (.deb): it is saved under the state root
               and the command that installs it is shown. --yes never answers this.
  --help       Show this text.
  --version    Show the client version.
  --about      Show the client version and the gateway this build talks to.

Files: PFX files and their .p8 keys go to ~/NOSK unless the gateway's configuration or a
dialog names another place; the program's own state (registry, certificate stores, key
containers, downloads) lives in the state root, $VALO_HOME or else
${XDG_DATA_HOME:-~/.local/share}/valo.

Exit status of the sub-commands: 0 success, 1 failed on this computer (file, key, store),
input not readable or an answer given on the command line refused, 2 usage error, 3 client
version no longer accepted, 4 gateway not reachable, 5 refused by the gateway, 6 cancelled.
)";

constexpr char kUsageBridge[] = R"(
Bridge methods (the calls the main page makes, one at a time):
  call METHOD [ARG...]  Runs one bridge method with exactly its number of arguments
                        and prints its reply on standard output.
  run [FILE]            Runs one call per line of FILE (standard input when FILE is
                        missing or -) in one process, so a login holds for the later
                        lines, and prints each reply on its own line. A line holds the
                        method name and its arguments as shell words: 'single quotes',
                        "double quotes" (\" \\ \$ \` escaped) and \ before a character.
                        Blank lines and lines starting with # are skipped. Stops at the
                        end of the input or after closeApp.

An argument given as a bare - is read from the next line of standard input instead, without
echo on a terminal: use it for passwords, which would otherwise be visible in the process
list. When a run script itself comes from standard input, that is the line after the call.
In a run script, write '-' for a literal dash.

Methods without a reply print nothing; doLogout prints its result code.
)";

constexpr char kUsageTail[] = R"(
Before the first call the gateway is asked whether it still accepts this client version.

Exit status of call and run: 0 the calls ran (whatever their errCode), 1 the input could
not be read or the version check failed, 2 usage error, 3 the gateway no longer accepts this
client version.
)";

constexpr char kReminderCommands[] = R"(
Expiry reminders (no login, no network, no password; 'valo-cli check --help' for more):
  check     Tell how many days the certificates you hold have left; exit status 7 when
            a renewal is due, 8 when one has expired
  reminder  Turn the daily reminder (a systemd user timer) on or off, or show it
)";

// "  doLogin ID PASSWORD" lines, one per bridge method, in dispatch order.
std::string methodList() {
  std::string list;
  for (const BridgeMethod& method : bridgeMethods()) {
    list += "  ";
    list += method.name;
    // Parameter names are upper-cased byte by byte through unsigned char, as toupper needs for
    // bytes above 127; a parameter named id shows as ID.
    for (int i = 0; i < method.parameterCount; ++i) {
      list += ' ';
      for (const char* c = method.parameterNames[i]; *c; ++c) {
        list += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      }
    }
    list += '\n';
  }
  return list;
}

}  // namespace

// The method list is built on each call from bridgeMethods(), in its order.
std::string usageText() {
  return std::string(kUsageHead) + subCommandList() + kReminderCommands + kUsageOptions +
         kUsageBridge +
         "\nMethods (ID: the identity number; CHANNEL: \"1\"; OP-TYPE: \"1\" apply, \"2\" renew, "
         "or\n"
         "empty; PATH: empty for the PFX file of the configuration):\n" +
         methodList() + kUsageTail;
}

}  // namespace valo::cli
