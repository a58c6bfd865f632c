/*
 * Turns the packaged daily reminder timer on or off, or reports its state, by running systemctl
 * --user and reading its exit status and output. runReminder checks its words, then probes for a
 * user manager before any change, so a system without systemd or without a running user manager
 * gets an explanation instead of a bare systemctl error. Each run goes through systemctlUser,
 * which captures both output streams; failWith turns a failed run into kExitFailed with
 * systemctl's standard error appended.
 */
#include "app/cli/reminder_command.h"

#include <glib.h>
#include <sys/wait.h>

#include <optional>

#include "app/cli/exit_status.h"
#include "core/text_util.h"

namespace valo::cli {
namespace {

struct Run {
  int status = -1;  // -1: systemctl could not be started
  std::string out;
  std::string err;
};

// Runs `systemctl --user ARGS...` and waits for it.
Run systemctlUser(const std::vector<std::string>& args) {
  // The words are kept in this vector so argv can point into their writable buffers, which
  // g_spawn_sync's char** needs; they outlive the call.
  std::vector<std::string> words = {"systemctl", "--user"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint wait = 0;
  Run run;
  // systemctl is looked up on PATH and run without a shell; a spawn failure leaves status -1,
  // which noUserManager reads as systemd not being present.
  if (!g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &wait, nullptr)) {
    return run;
  }
  // A child ended by a signal reports 255, a failure kept apart from -1.
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : 255;
  run.out = out != nullptr ? out : "";
  run.err = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  return run;
}

// Why the reminder cannot be changed here, or nullopt when a user manager answers.
std::optional<std::string> noUserManager() {
  // show-environment changes nothing but needs a running user manager, so its status tells whether
  // one answers.
  const Run probe = systemctlUser({"show-environment"});
  if (probe.status == -1) {
    return "systemctl was not found: this system does not run systemd, so the daily reminder "
           "is not available.\nRun 'valo-cli check --notify' once a day another way (for "
           "example from cron) instead.";
  }
  if (probe.status != 0) {
    // systemctl's own error text, when any, is added in parentheses.
    std::string reason = trimWhiteSpace(probe.err);
    return "No systemd user manager is running for this user" +
           (reason.empty() ? std::string() : " (" + reason + ")") +
           ", so the daily reminder cannot be turned on, off or shown here.\nLog in to a "
           "desktop session (or run 'loginctl enable-linger') and try again, or run "
           "'valo-cli check --notify' from cron.";
  }
  return std::nullopt;
}

// Text up to the first newline, trimmed; with no newline, find returns npos and substr keeps all
// of it, e.g. "enabled\n" gives "enabled".
std::string firstLine(const std::string& text) {
  return trimWhiteSpace(text.substr(0, text.find('\n')));
}

int failWith(std::ostream& err, const std::string& what, const Run& run) {
  err << "valo-cli: " << what;
  const std::string reason = trimWhiteSpace(run.err);
  if (!reason.empty()) err << ": " << reason;
  err << '\n';
  return kExitFailed;
}

}  // namespace

std::string reminderHelp() {
  return R"(Usage: valo-cli reminder enable|disable|status

The daily reminder: a systemd user timer (valo-reminder.timer) that runs
'valo-cli check --notify' once a day, catching up after the computer was off, and shows a
desktop notification when a certificate you hold is due for renewal or has expired.
It is off until you turn it on; it applies to your user only.

  enable    Turn the reminder on (systemctl --user enable --now valo-reminder.timer).
  disable   Turn it off.
  status    Tell whether it is on and when it runs next.

Exit status: 0 done, 1 it could not be done (no systemd user manager runs for this user,
or the timer is not installed), 2 usage error.
)";
}

int runReminder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --help or -h anywhere among the words wins, even next to other words.
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") {
      out << reminderHelp();
      return kExitRan;
    }
  }
  // Exactly one word is accepted; no word, or "enable now", is a usage error.
  if (args.size() != 1 || (args[0] != "enable" && args[0] != "disable" && args[0] != "status")) {
    err << "valo-cli: reminder needs one of enable, disable, status\nTry 'valo-cli reminder "
           "--help'.\n";
    return kExitUsage;
  }
  if (std::optional<std::string> reason = noUserManager()) {
    err << "valo-cli: " << *reason << '\n';
    return kExitFailed;
  }
  const std::string& action = args[0];
  if (action == "enable") {
    const Run run = systemctlUser({"enable", "--now", kReminderTimer});
    if (run.status != 0) return failWith(err, "the reminder could not be turned on", run);
    out << "The daily reminder is on: 'valo-cli check --notify' runs once a day.\n";
    return kExitRan;
  }
  if (action == "disable") {
    const Run run = systemctlUser({"disable", "--now", kReminderTimer});
    if (run.status != 0) return failWith(err, "the reminder could not be turned off", run);
    out << "The daily reminder is off.\n";
    return kExitRan;
  }
  // is-enabled prints the state even when it exits nonzero, e.g. "disabled", so the state is read
  // from its output, not its status.
  const Run enabled = systemctlUser({"is-enabled", kReminderTimer});
  const std::string state = firstLine(enabled.out);
  // Empty output, e.g. when systemctl failed, and "not-found" are both reported as a missing unit.
  if (state.empty() || state == "not-found") {
    return failWith(err,
                    std::string("the reminder's timer ") + kReminderTimer +
                        " is not installed (it comes with the package)",
                    enabled);
  }
  // Any other state, such as disabled or masked, is reported as off with the state shown, and
  // still counts as done.
  if (state != "enabled") {
    out << "The daily reminder is off (" << state
        << "). Turn it on with 'valo-cli reminder "
           "enable'.\n";
    return kExitRan;
  }
  const Run next =
      systemctlUser({"show", kReminderTimer, "--property=NextElapseUSecRealtime", "--value"});
  const std::string when = firstLine(next.out);
  out << "The daily reminder is on";
  // The next run time is added only when the query succeeds with a value; otherwise just "on" is
  // printed.
  if (next.status == 0 && !when.empty()) out << "; it runs next at " << when;
  out << ".\n";
  return kExitRan;
}

}  // namespace valo::cli
