#include "app/cli/sub_command_line.h"

#include <array>

namespace valo::cli {
namespace {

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

struct ValueOption {
  const char* name;
  std::string SubCommandOptions::*field;
};

constexpr std::array<ValueOption, 9> kValueOptions = {{
    {"--id", &SubCommandOptions::id},
    {"--password-file", &SubCommandOptions::passwordFile},
    {"--pfx-password-file", &SubCommandOptions::pfxPasswordFile},
    {"--new-pfx-password-file", &SubCommandOptions::newPfxPasswordFile},
    {"--pfx-path", &SubCommandOptions::pfxPath},
    {"--otp-from", &SubCommandOptions::otpFrom},
    {"--otp-command", &SubCommandOptions::otpCommand},
    {"--browsers", &SubCommandOptions::browsers},
    {"--nss-password-file", &SubCommandOptions::nssPasswordFile},
}};

constexpr char kOptionsHelp[] = R"(
Options:
  --id ID                      The identity number to log in with (required).
  --password-file FILE         Read the login password from the first line of FILE.
                               Without it the password is asked for (without echo on a
                               terminal) or read from the first line of standard input.
  --pfx-password-file FILE     Answer the PFX password (and its confirmation) of the
                               save, load and change dialogs from FILE.
  --new-pfx-password-file FILE Answer the new PFX password of the change dialog from FILE.
  --pfx-path PATH              Answer the PFX file's location in the dialogs; without it
                               the configured location is kept when the passwords are
                               answered from files.
  --otp-from FILE              Read the one-time password from FILE once it has been sent.
  --otp-command CMD            Run CMD with /bin/sh once the one-time password has been
                               sent; its output is the one-time password.
  --browsers LIST              Answer the deployment dialog's browser list: names as
                               listed (e.g. Chrome,FireFox) or their numbers, ALL for
                               every listed browser, DEFAULT for the pre-selected ones.
  --nss-password-file FILE     Answer the primary password of the browsers' certificate
                               databases from FILE.
  --no-browser-db              Deploy through the page only: leave the browsers'
                               certificate databases as they are.
  --yes, --no                  Answer every question (the agreement included) with yes or
                               no without asking.
  --help                       Show this text.

Every sub-command logs in first and logs out at its end; the password and the session
key are never written anywhere.

Exit status: 0 success, 1 failed on this computer (file, key, store) or input not readable,
2 usage error, 3 client version no longer accepted, 4 gateway not reachable, 5 refused by
the gateway, 6 cancelled. The failure's message goes to standard error. After apply and
renew the certificate is installed in the browsers when the gateway's configuration asks
for it; a failure of that installation is shown on standard error and leaves the exit
status as it is (the certificate is in place; deploy repeats the installation).
)";

}  // namespace

std::span<const SubCommandInfo> subCommands() { return kSubCommands; }

const SubCommandInfo* findSubCommand(std::string_view name) {
  for (const SubCommandInfo& info : kSubCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

bool takeSubCommandOption(const std::vector<std::string>& args, size_t& index,
                          SubCommandOptions& options, std::string& error) {
  const std::string& arg = args[index];
  if (arg == "--no-browser-db") {
    options.noBrowserDb = true;
    return true;
  }
  for (const ValueOption& option : kValueOptions) {
    const std::string name = option.name;
    if (arg == name) {
      if (index + 1 >= args.size()) {
        if (error.empty()) error = name + " needs a value";
        return true;
      }
      options.*option.field = args[++index];
      return true;
    }
    if (arg.rfind(name + "=", 0) == 0) {
      options.*option.field = arg.substr(name.size() + 1);
      return true;
    }
  }
  return false;
}

std::string checkSubCommandOptions(const SubCommandOptions& options) {
  if (options.id.empty()) return "--id ID is required";
  if (!options.otpFrom.empty() && !options.otpCommand.empty()) {
    return "--otp-from and --otp-command exclude each other";
  }
  return "";
}

std::string subCommandHelp(SubCommand command) {
  for (const SubCommandInfo& info : kSubCommands) {
    if (info.command == command) {
      return std::string("Usage: valo-cli ") + info.name + " --id ID [OPTIONS]\n\n" + info.details +
             "\n" + kOptionsHelp;
    }
  }
  return "";
}

std::string subCommandList() {
  std::string list;
  for (const SubCommandInfo& info : kSubCommands) {
    std::string name = info.name;
    name.resize(10, ' ');
    list += "  " + name + info.summary + "\n";
  }
  return list;
}

}  // namespace valo::cli
