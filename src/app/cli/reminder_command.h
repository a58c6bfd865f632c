#ifndef VALO_APP_CLI_REMINDER_COMMAND_H_
#define VALO_APP_CLI_REMINDER_COMMAND_H_

#include <ostream>
#include <string>
#include <vector>

namespace valo::cli {

// `valo-cli reminder enable|disable|status`: the daily reminder (the systemd user timer
// the package ships, which runs `valo-cli check --notify`) for this user only, through
// `systemctl --user`.

inline constexpr char kReminderTimer[] = "valo-reminder.timer";

std::string reminderHelp();

// Runs the reminder sub-command `args` (the words after "reminder"). Returns kExitRan,
// kExitUsage, or kExitFailed with the reason on `err` (no systemd, no user manager for
// this user, the timer not installed, systemctl refused).
int runReminder(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_REMINDER_COMMAND_H_
