#ifndef VALO_APP_CLI_CHECK_COMMAND_H_
#define VALO_APP_CLI_CHECK_COMMAND_H_

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/cli/desktop_notice.h"
#include "ops/cert_check.h"
#include "platform/services.h"

namespace valo::cli {

// `valo-cli check`: the expiry dates of the certificates this user holds, without the
// network and without any password.
struct CheckOptions {
  bool help = false;
  bool json = false;
  bool notify = false;
  std::optional<int> days;  // --days N, else the registry's threshold
};

// Parses the words after "check"; the error text, or "" when they are fine.
std::string parseCheckOptions(const std::vector<std::string>& args, CheckOptions& options);

std::string checkHelp();

// Runs the check and prints the report on `out` (JSON with --json). With --notify a
// certificate that is due or expired is also shown as a desktop notice through
// `notices`; without a desktop session that is skipped and the report alone remains.
// Returns kExitRan, kExitRenewalDue or kExitExpired.
int runCheck(platform::Services& services, const CheckOptions& options, NoticeSender& notices,
             std::ostream& out);

// `valo-cli check ARGS...` in this process: the platform of the running program, real
// time, and desktop notices through the session bus whose action starts `valo`.
int runCheckProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The report as text for people and as one JSON document for scripts.
std::string checkReportText(const CertCheckResult& result);
std::string checkReportJson(const CertCheckResult& result);

// The desktop notice for the due and expired certificates; nullopt when none is.
std::optional<DesktopNotice> checkNotice(const CertCheckResult& result);

// The exit status of a check.
int checkExitStatus(const CertCheckResult& result);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_CHECK_COMMAND_H_
