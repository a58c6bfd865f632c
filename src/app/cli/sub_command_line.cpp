/*
 * Holds the sub-commands and their value options as two constant tables and builds everything else
 * from them. The tables drive the parsing of option words (takeSubCommandOption), the per-command
 * help, the program's command list and the option names offered for "did you mean". Each option
 * carries a bit set of the sub-commands that take it. The same bit test decides both whether a
 * word is accepted for a command and whether it appears in that command's help, so the help and
 * the parser cannot disagree. closestWord uses a plain edit distance with a prefix allowance to
 * suggest a near name for a mistyped word.
 */
#include "app/cli/sub_command_line.h"

#include <algorithm>
#include <array>

namespace valo::cli {
namespace {

// The order here is the order of subCommandList and of the search in findSubCommand, where the
// first match wins. Each of the 11 SubCommand values has exactly one entry, so subCommandName and
// subCommandHelp always find one.
constexpr std::array<SubCommandInfo, 11> kSubCommands = {{
    {"login", SubCommand::kLogin, "Log in, show the function status and the certificates",
     "Logs in, shows the function status and, when the user holds certificates, the\n"
     "certificate information, then logs out."},
    {"status", SubCommand::kStatus, "Show the function status and certificate counts",
     "Logs in and shows which certificate functions may be used now and how many\n"
     "certificates the user holds."},
    {"apply", SubCommand::kApply, "Apply for a new certificate",
     "Applies for a new certificate. When the function status requires it, a one-time\n"
     "password is sent first and asked for; the agreement is shown with a yes/no question;\n"
     "the PFX file's location and password are asked for when the certificate is stored\n"
     "in a PFX file."},
    {"renew", SubCommand::kRenew, "Renew the current certificate",
     "Renews the current certificate, with a one-time password when the function status\n"
     "requires it, the agreement, and the PFX file's location and password."},
    {"download", SubCommand::kDownload, "Download an issued certificate",
     "Downloads the certificate issued to the user and stores it as an application or a\n"
     "renewal would (to finish an operation that was interrupted)."},
    {"info", SubCommand::kInfo, "Show the gateway's and this computer's certificate",
     "Shows the certificate information as the gateway knows it and as this computer\n"
     "holds it."},
    {"import", SubCommand::kImport, "Import a PFX file into the certificate store",
     "Imports a PFX file into this computer's certificate store; asks for the file and\n"
     "its password."},
    {"backup", SubCommand::kBackup, "Back the certificate up into a PFX file",
     "Backs the certificate up into a PFX file; asks for the file and a password."},
    {"passwd", SubCommand::kPasswd, "Change the PFX file's password",
     "Changes the password of the PFX file; asks for the current and the new password\n"
     "(--pfx-password-file and --new-pfx-password-file answer them)."},
    {"deploy", SubCommand::kDeploy, "Install the certificate in web browsers",
     "Hands the certificate with its key to the web browsers the gateway's configuration\n"
     "names, through a page that each browser opens. When the configuration asks for a\n"
     "choice, the installed browsers are listed (--browsers answers the list) and, for a\n"
     "certificate from the certificate store, a password for the browsers' copy is asked\n"
     "for (--pfx-password-file answers it). The certificate, its key and its intermediate\n"
     "CA certificates also go into the browsers' own certificate databases (Chromium and\n"
     "Chrome: ~/.pki/nssdb; Firefox: each profile), nothing trusted; one line per database\n"
     "says what happened. A database with a primary password asks for it\n"
     "(--nss-password-file answers it); --no-browser-db leaves the databases alone."},
    {"logout", SubCommand::kLogout, "Log in and log out at once",
     "Logs in and logs out again after a yes/no question, ending the session at the\n"
     "gateway."},
}};

// The sub-commands an option is for, as a set of bits.
constexpr unsigned bit(SubCommand command) { return 1u << static_cast<unsigned>(command); }
// Every bit is set, so options marked kEvery (--id, --password-file, --help) pass the bit test for
// any sub-command.
constexpr unsigned kEvery = ~0u;
constexpr unsigned kIssuing = bit(SubCommand::kApply) | bit(SubCommand::kRenew);
// info opens the PFX file too when the certificate is read from it.
constexpr unsigned kPfxDialogs = kIssuing | bit(SubCommand::kDownload) | bit(SubCommand::kImport) |
                                 bit(SubCommand::kBackup) | bit(SubCommand::kPasswd) |
                                 bit(SubCommand::kDeploy) | bit(SubCommand::kInfo);

// `field` points at the SubCommandOptions string that receives the value. It is nullptr for the
// flags (--no-browser-db, --help), and takeSubCommandOption skips those entries.
struct ValueOption {
  const char* name;
  const char* value;  // how the help names its value
  std::string SubCommandOptions::*field;
  unsigned commands;  // the sub-commands that take it
  const char* help;   // lines after the first indented by the help's own column
};

// The order of the entries is the order of each --help and of subCommandOptionNames, which is why
// --id comes first.
constexpr std::array<ValueOption, 12> kValueOptions = {{
    {"--id", "ID", &SubCommandOptions::id, kEvery,
     "The identity number to log in with (required)."},
    {"--password-file", "FILE", &SubCommandOptions::passwordFile, kEvery,
     "Read the login password from the first line of FILE.\n"
     "Without it the password is asked for (without echo on a\n"
     "terminal) or read from the first line of standard input."},
    {"--pfx-password-file", "FILE", &SubCommandOptions::pfxPasswordFile, kPfxDialogs,
     "Answer the PFX password (and its confirmation) of the\n"
     "save, load and change dialogs from FILE."},
    {"--new-pfx-password-file", "FILE", &SubCommandOptions::newPfxPasswordFile,
     bit(SubCommand::kPasswd), "Answer the new PFX password of the change dialog from FILE."},
    {"--pfx-path", "PATH", &SubCommandOptions::pfxPath, kPfxDialogs,
     "Answer the PFX file's location in the dialogs (renew: the\n"
     "current PFX, which signs the request); without it the\n"
     "configured location is kept when the passwords are\n"
     "answered from files."},
    {"--new-pfx-path", "PATH", &SubCommandOptions::newPfxPath, bit(SubCommand::kRenew),
     "Where the renewed certificate's PFX file goes; without it\n"
     "the save dialog's own default is kept."},
    {"--otp-from", "FILE", &SubCommandOptions::otpFrom, kIssuing,
     "Read the one-time password from FILE once it has been sent."},
    {"--otp-command", "CMD", &SubCommandOptions::otpCommand, kIssuing,
     "Run CMD with /bin/sh once the one-time password has been\n"
     "sent; its output is the one-time password."},
    {"--browsers", "LIST", &SubCommandOptions::browsers, kIssuing | bit(SubCommand::kDeploy),
     "Answer the deployment dialog's browser list: names as\n"
     "listed (e.g. Chrome,FireFox) or their numbers, ALL for\n"
     "every listed browser, DEFAULT for the pre-selected ones."},
    {"--nss-password-file", "FILE", &SubCommandOptions::nssPasswordFile,
     kIssuing | bit(SubCommand::kDeploy),
     "Answer the primary password of the browsers' certificate\n"
     "databases from FILE."},
    {"--no-browser-db", "", nullptr, kIssuing | bit(SubCommand::kDeploy),
     "Deploy through the page only: leave the browsers'\n"
     "certificate databases as they are."},
    {"--help", "", nullptr, kEvery, "Show this text."},
}};

// The leading newline separates this block from the last option line. Its own second column starts
// at kHelpColumn, so both parts line up.
constexpr char kCommonOptionsHelp[] = R"(
Options before or after the sub-command:
  --yes, --no                  Answer every question of the operation (the agreement
                               included) with yes or no without asking.
  --install-component          Yes to installing the security component, when the gateway
                               offers a package of this system (.deb); --yes never does.

Every sub-command logs in first and logs out at its end; the password and the session
key are never written anywhere. Answers given on the command line that the operation
refuses (a PFX path that cannot be written, a one-time password file that cannot be
read, a command that fails) end it with their reason and status 1.

Exit status: 0 success, 1 failed on this computer (file, key, store), input not readable
or an answer given on the command line refused, 2 usage error, 3 client version no longer
accepted, 4 gateway not reachable, 5 refused by the gateway, 6 cancelled. The failure's
message goes to standard error. After apply and renew the certificate is installed in the
browsers when the gateway's configuration asks for it; a failure of that installation is
shown on standard error and leaves the exit status as it is (the certificate is in place;
deploy repeats the installation).
)";

// Column 31 is two spaces plus the widest option with its value, "--new-pfx-password-file FILE"
// (28 characters), plus one space.
constexpr size_t kHelpColumn = 31;

// One option's lines of a --help text.
std::string optionHelp(const ValueOption& option) {
  std::string text = std::string("  ") + option.name;
  if (*option.value != '\0') text += std::string(" ") + option.value;
  // The name is padded to the help column, with at least one space. For example, "  --id ID" (9
  // characters) grows to 31, and a name of 30 or more characters gets a single space.
  text.resize(std::max(text.size() + 1, kHelpColumn), ' ');
  for (const char* c = option.help; *c; ++c) {
    text += *c;
    // Each continuation line of the help is indented to the same column. No help string ends in
    // '\n', so no indentation is left dangling before the final newline.
    if (*c == '\n') text += std::string(kHelpColumn, ' ');
  }
  return text + "\n";
}

// The number of single-character edits that turn `a` into `b`.
size_t editDistance(std::string_view a, std::string_view b) {
  // A single-row Levenshtein table. row[j] holds the distance from the first i characters of `a`
  // to the first j of `b`, and `diagonal` keeps the previous row's row[j-1]. For example, "--helo"
  // against "--help" ends with 1 (one substitution).
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::span<const SubCommandInfo> subCommands() { return kSubCommands; }

// Only an exact, case-sensitive name matches; a near miss gives nullptr and is left for
// closestWord.
const SubCommandInfo* findSubCommand(std::string_view name) {
  for (const SubCommandInfo& info : kSubCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

bool takeSubCommandOption(const std::vector<std::string>& args, size_t& index,
                          SubCommandOptions& options, std::string& error) {
  const std::string& arg = args[index];
  // This flag has no value and no field, so it is handled before the table loop. --help is not
  // handled here and comes back as false.
  if (arg == "--no-browser-db") {
    options.noBrowserDb = true;
    return true;
  }
  for (const ValueOption& option : kValueOptions) {
    if (option.field == nullptr) continue;
    const std::string name = option.name;
    const bool separate = arg == name;
    // The word matches only as the exact name or as name followed by "=". For example,
    // "--pfx-path=/x" matches --pfx-path, while "--pfx-pathx" and "--pfx" match nothing.
    if (!separate && arg.rfind(name + "=", 0) != 0) continue;
    // An option the sub-command does not take is still consumed: only the first error is kept, and
    // a separate value word is skipped so it is not read as another option or argument.
    if ((option.commands & bit(options.command)) == 0) {
      if (error.empty()) {
        error = name + " is not an option of " + subCommandName(options.command) +
                " (see 'valo-cli " + subCommandName(options.command) + " --help')";
      }
      if (separate && index + 1 < args.size()) ++index;
      return true;
    }
    if (separate) {
      // When the option is the last word there is no value. The error is set, `index` stays put
      // and the word still counts as taken.
      if (index + 1 >= args.size()) {
        if (error.empty()) error = name + " needs a value";
        return true;
      }
      // The next word is taken verbatim, even if it starts with "--", and `index` is left on it.
      options.*option.field = args[++index];
    } else {
      // For "--id=A123", name.size() + 1 is 5, so the value is "A123". "--id=" alone stores an
      // empty value, which checkSubCommandOptions then rejects as a missing --id.
      options.*option.field = arg.substr(name.size() + 1);
    }
    return true;
  }
  return false;
}

std::string subCommandName(SubCommand command) {
  for (const SubCommandInfo& info : kSubCommands) {
    if (info.command == command) return info.name;
  }
  // Unreachable for any enumerator, since the table lists every one.
  return "";
}

std::string closestWord(std::string_view word, const std::vector<std::string>& candidates) {
  std::string best;
  // Starting at 3 means only distances of 0 to 2 are accepted. The comparison is strict, so on a
  // tie the earlier candidate is kept.
  size_t bestDistance = 3;  // more edits than two is no typing slip
  for (const std::string& candidate : candidates) {
    size_t distance = editDistance(word, candidate);
    // The start of a longer name ("--password" for "--password-file").
    if (word.size() >= 3 && candidate.rfind(word, 0) == 0) distance = std::min<size_t>(distance, 1);
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  return best;
}

// The flags --no-browser-db and --help are included, so a suggestion can name them too.
std::vector<std::string> subCommandOptionNames(SubCommand command) {
  std::vector<std::string> names;
  for (const ValueOption& option : kValueOptions) {
    if ((option.commands & bit(command)) != 0) names.push_back(option.name);
  }
  return names;
}

// Only these two rules are checked here; options given to the wrong sub-command were already
// reported through takeSubCommandOption's error.
std::string checkSubCommandOptions(const SubCommandOptions& options) {
  if (options.id.empty()) return "--id ID is required";
  if (!options.otpFrom.empty() && !options.otpCommand.empty()) {
    return "--otp-from and --otp-command exclude each other";
  }
  return "";
}

std::string subCommandHelp(SubCommand command) {
  for (const SubCommandInfo& info : kSubCommands) {
    if (info.command != command) continue;
    // The usage line always shows --id, since every sub-command takes it.
    std::string text = std::string("Usage: valo-cli ") + info.name + " --id ID [OPTIONS]\n\n" +
                       info.details + "\n\nOptions:\n";
    for (const ValueOption& option : kValueOptions) {
      if ((option.commands & bit(command)) != 0) text += optionHelp(option);
    }
    return text + kCommonOptionsHelp;
  }
  return "";
}

std::string subCommandList() {
  std::string list;
  for (const SubCommandInfo& info : kSubCommands) {
    std::string name = info.name;
    // The names are padded to 10 columns; the longest ("download", 8) still leaves two spaces
    // before the summary.
    name.resize(10, ' ');
    list += "  " + name + info.summary + "\n";
  }
  return list;
}

}  // namespace valo::cli
