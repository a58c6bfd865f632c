/*
 * Implements `valo-cli check`. It parses the options, asks the certificate check about the held
 * certificates against a threshold of days, and prints the result as text or as one JSON document.
 * With --notify, due or expired certificates also become a desktop notice whose action starts the
 * window. Every path takes its exit status from the same result, where expired ranks above due and
 * due ranks above nothing due.
 */
#include "app/cli/check_command.h"

#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/exit_status.h"
#include "app/cli/terminal_ui.h"
#include "app/expiry_text.h"
#include "platform/linux/linux_platform.h"

namespace valo::cli {
namespace {

// The largest threshold --days accepts; parseDays refuses anything above it.
constexpr int kMaxDays = 3650;
// How long a shown notice waits for its action: long enough for someone at the desk,
// short enough that the daily run does not linger all day.
constexpr std::chrono::minutes kNoticeWait{15};

std::string formatTime(std::chrono::system_clock::time_point time, bool utc, const char* format) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  if (utc) {
    ::gmtime_r(&seconds, &parts);
  } else {
    ::localtime_r(&seconds, &parts);
  }
  char text[64];
  // strftime returns 0 when the text does not fit in 64 bytes, so the result is then "" rather
  // than a cut-off time.
  const size_t length = std::strftime(text, sizeof(text), format, &parts);
  return std::string(text, length);
}

std::string isoTime(std::chrono::system_clock::time_point time) {
  return formatTime(time, true, "%Y-%m-%dT%H:%M:%SZ");
}

std::string localTime(std::chrono::system_clock::time_point time) {
  return formatTime(time, false, "%Y-%m-%d %H:%M %Z");
}

std::string daysText(int64_t days) {
  // Zero counts as left: 0 gives "0 days left", 1 gives "1 day left" and -3 gives "expired 3 days
  // ago".
  if (days >= 0) return std::to_string(days) + (days == 1 ? " day left" : " days left");
  return "expired " + std::to_string(-days) + (days == -1 ? " day ago" : " days ago");
}

std::string placesText(const HeldCertificate& cert) {
  std::string places;
  // The store comes first, then each PFX path, joined by ", ": "certificate store MY, a.pfx".
  if (cert.inMyStore) places = "certificate store MY";
  for (const std::string& path : cert.pfxPaths) {
    if (!places.empty()) places += ", ";
    places += path;
  }
  return places;
}

bool parseDays(const std::string& text, int& days) {
  // At most four digits keeps stoi far from overflow: "9999" parses and is then refused by the
  // bound, while "10000" never reaches stoi. Digits only, so no sign or blank is accepted.
  if (text.empty() || text.size() > 4) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  days = std::stoi(text);
  return days <= kMaxDays;
}

}  // namespace

// Words are read in order and the first problem returns at once, so "--help --bogus" still fails;
// a later --days overrides an earlier one.
std::string parseCheckOptions(const std::vector<std::string>& args, CheckOptions& options) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--notify") {
      options.notify = true;
    } else if (arg == "--days" || arg.starts_with("--days=")) {
      std::string value;
      if (arg == "--days") {
        if (i + 1 == args.size()) return "--days needs a number of days";
        value = args[++i];
      } else {
        // Skips the seven characters of "--days=": "--days=30" gives "30", and "--days=" gives "",
        // which parseDays refuses.
        value = arg.substr(7);
      }
      int days = 0;
      if (!parseDays(value, days)) {
        return "--days needs a whole number of days from 0 to " + std::to_string(kMaxDays);
      }
      options.days = days;
    } else if (arg.starts_with("-")) {
      return "unknown option " + arg;
    } else {
      return "unexpected argument " + arg;
    }
  }
  return "";
}

std::string checkHelp() {
  return R"(Usage: valo-cli check [--days N] [--json] [--notify]

Tells how many days the certificates you hold have left, without the network and without
any password: the certificates of the program's own store (MY) and those of the PFX files
the program wrote, renewed or imported. PFX files that were deleted or replaced since are
left out. A certificate renewed since (the same subject with a later start) is listed as
replaced and is never due.

  --days N   Due when fewer than N days are left (0 to 3650). Without it, the value
             RenewalReminderDays under HKEY_CURRENT_USER\Software\NOSK\VALO, else 30.
  --json     Print the report as one JSON document.
  --notify   Also show a desktop notification when a certificate is due or has expired,
             with an action that opens the window. Without a desktop session only the
             report is printed. The daily reminder (valo-cli reminder) runs this.

Exit status: 0 nothing is due, 7 a renewal is due, 8 a certificate has expired,
1 the check could not run, 2 usage error.
)";
}

int checkExitStatus(const CertCheckResult& result) {
  // Expired is checked first, so a result holding both an expired and a due certificate exits with
  // kExitExpired.
  if (result.anyExpired()) return kExitExpired;
  if (result.anyDue()) return kExitRenewalDue;
  return kExitRan;
}

std::string checkReportText(const CertCheckResult& result) {
  std::ostringstream out;
  if (result.certificates.empty()) {
    out << "No certificate held (own store MY and the PFX files the program wrote).\n";
    return out.str();
  }
  for (const HeldCertificate& cert : result.certificates) {
    out << cert.name << ": " << heldCertStateName(cert.state) << "\n"
        << "  subject:  " << cert.subject << "\n"
        << "  serial:   " << cert.serial << "\n"
        << "  expires:  " << localTime(cert.notAfter) << " (" << daysText(cert.daysLeft) << ")\n"
        << "  held in:  " << placesText(cert) << "\n";
  }
  // The closing advice follows the same order as the exit status.
  if (result.anyExpired()) {
    out << "A certificate has expired: apply for a new one in the window or with "
           "'valo-cli apply'.\n";
  } else if (result.anyDue()) {
    out << "A renewal is due (fewer than " << result.thresholdDays
        << " days left): renew in the window or with 'valo-cli renew'.\n";
  } else {
    out << "Nothing is due (threshold " << result.thresholdDays << " days).\n";
  }
  return out.str();
}

std::string checkReportJson(const CertCheckResult& result) {
  nlohmann::json certificates = nlohmann::json::array();
  for (const HeldCertificate& cert : result.certificates) {
    nlohmann::json places = nlohmann::json::array();
    if (cert.inMyStore) places.push_back({{"type", "store"}, {"store", "MY"}});
    for (const std::string& path : cert.pfxPaths) {
      places.push_back({{"type", "pfx"}, {"path", path}});
    }
    certificates.push_back({{"subject", cert.subject},
                            {"name", cert.name},
                            {"serial", cert.serial},
                            {"notBefore", isoTime(cert.notBefore)},
                            {"notAfter", isoTime(cert.notAfter)},
                            {"daysLeft", cert.daysLeft},
                            {"state", heldCertStateName(cert.state)},
                            {"locations", places}});
  }
  // The summary word is derived from the exit status, so "expired", "due" and "ok" agree with
  // exitStatus.
  const int status = checkExitStatus(result);
  const char* summary = status == kExitExpired      ? "expired"
                        : status == kExitRenewalDue ? "due"
                                                    : "ok";
  const nlohmann::json report = {{"checkedAt", isoTime(result.checkedAt)},
                                 {"thresholdDays", result.thresholdDays},
                                 {"status", summary},
                                 {"exitStatus", status},
                                 {"certificates", certificates}};
  // Replacing invalid UTF-8 keeps one odd name from losing the whole report.
  return report.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<DesktopNotice> checkNotice(const CertCheckResult& result) {
  const std::vector<std::string> lines = expiryLines(result);
  // With no due or expired lines there is no notice; otherwise the body is those lines and then
  // the renewal hint, under the expired title when any certificate has expired.
  if (lines.empty()) return std::nullopt;
  std::string body;
  for (const std::string& line : lines) body += line + "\n";
  body += kRenewHint;
  return DesktopNotice{result.anyExpired() ? kExpiredTitle : kDueTitle, body, kOpenWindowLabel};
}

int runCheck(platform::Services& services, const CheckOptions& options, NoticeSender& notices,
             std::ostream& out) {
  // An explicit --days, 0 included, wins over the registry's threshold.
  const int days = options.days ? *options.days : reminderThresholdDays(services.registry);
  const CertCheckResult result = checkHeldCertificates(services, days);
  out << (options.json ? checkReportJson(result) : checkReportText(result));
  // Flushed so the report is out before the notice is sent.
  out.flush();
  if (options.notify) {
    if (std::optional<DesktopNotice> notice = checkNotice(result)) {
      const NoticeOutcome outcome = notices.send(*notice);
      // With --json the report stays one document; the notice's fate is not part of it.
      if (!options.json) {
        // Only kNoSession and kNotShown are reported; any other outcome adds nothing to the
        // report.
        if (outcome == NoticeOutcome::kNoSession) {
          out << "No desktop session: no notification shown.\n";
        } else if (outcome == NoticeOutcome::kNotShown) {
          out << "No notification service answered: no notification shown.\n";
        }
      }
    }
  }
  // The notice's outcome never changes the exit status.
  return checkExitStatus(result);
}

}  // namespace valo::cli

namespace valo::cli {

int runCheckProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CheckOptions options;
  // Options are parsed before the platform is set up, so a usage error or --help returns without
  // touching it.
  const std::string error = parseCheckOptions(args, options);
  if (!error.empty()) {
    err << "valo-cli: " << error << "\nTry 'valo-cli check --help'.\n";
    return kExitUsage;
  }
  if (options.help) {
    out << checkHelp();
    return kExitRan;
  }
  platform::LinuxPlatform platform;
  // Nothing here asks a question; the interface is there because the services carry one.
  TerminalUiOptions uiOptions;
  uiOptions.interactive = false;
  // The terminal interface writes to err, so whatever it prints stays out of the report on out.
  TerminalUi ui(std::cin, err, uiOptions);
  platform::Services services = platform.services(ui);
  // The notice's action starts the window detached with no arguments; a failure is only reported
  // on standard error.
  DBusNoticeSender notices(kNoticeWait, [&platform] {
    if (!platform.shell().spawnDetached("valo", {})) {
      std::cerr << "valo-cli: the window (valo) could not be started\n";
    }
  });
  return runCheck(services, options, notices, out);
}

}  // namespace valo::cli
