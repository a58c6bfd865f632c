#ifndef VALO_APP_CLI_SUB_COMMAND_LINE_H_
#define VALO_APP_CLI_SUB_COMMAND_LINE_H_

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace valo::cli {

// The page's functions, one sub-command each.
enum class SubCommand {
  kLogin,
  kStatus,
  kApply,
  kRenew,
  kDownload,
  kInfo,
  kImport,
  kBackup,
  kPasswd,
  kDeploy,
  kLogout
};

struct SubCommandInfo {
  const char* name;
  SubCommand command;
  const char* summary;  // one line for the program's --help
  const char* details;  // what it does, for its own --help
};

std::span<const SubCommandInfo> subCommands();
// nullptr when `name` is no sub-command.
const SubCommandInfo* findSubCommand(std::string_view name);

// What a sub-command is told on the command line. Files hold their secret on the first
// line; nothing secret is ever taken from the command line itself.
struct SubCommandOptions {
  SubCommand command = SubCommand::kStatus;
  std::string id;
  std::string passwordFile;
  std::string pfxPasswordFile;
  std::string newPfxPasswordFile;
  std::string pfxPath;
  // renew only: where the renewed certificate's PFX goes (--pfx-path names the current
  // one, which signs the request).
  std::string newPfxPath;
  std::string otpFrom;
  std::string otpCommand;
  // The answer to the deployment dialog's browser list: item names or numbers separated
  // by ",", "ALL" for every listed browser, or "DEFAULT" for the ones it pre-selects.
  std::string browsers;
  // The primary password of the browsers' certificate databases, from the file's first line.
  std::string nssPasswordFile;
  // Deploy through the page only, leaving the browsers' certificate databases alone.
  bool noBrowserDb = false;
};

// When args[index] is one of the options that take a value (--id ID or --id=ID, ...), stores
// the value, moves `index` to the last word used and returns true; a missing value, or an
// option that `options.command` does not take, sets `error`. False for any other word.
bool takeSubCommandOption(const std::vector<std::string>& args, size_t& index,
                          SubCommandOptions& options, std::string& error);

// The name of a sub-command ("renew").
std::string subCommandName(SubCommand command);

// The options `command` takes, "--id" first, in the order of its --help.
std::vector<std::string> subCommandOptionNames(SubCommand command);

// The candidate nearest to `word` when it is near enough to be a typing slip of it (a
// few edits, or a prefix), else "": for "did you mean ...?".
std::string closestWord(std::string_view word, const std::vector<std::string>& candidates);

// Why the options cannot run (a missing --id, two OTP sources), or "" when they can.
std::string checkSubCommandOptions(const SubCommandOptions& options);

// The --help text of one sub-command.
std::string subCommandHelp(SubCommand command);

// The lines of the program's --help that list the sub-commands.
std::string subCommandList();

}  // namespace valo::cli

#endif  // VALO_APP_CLI_SUB_COMMAND_LINE_H_
