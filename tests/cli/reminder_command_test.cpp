// valo-cli reminder: usage errors, and a clear answer where no systemd user manager runs
// (as in CI). Where one runs, the test leaves it alone: turning the timer on or off
// would change the real user's setup.

#include <gtest/gtest.h>

#include "app/cli/exit_status.h"
#include "cli/cli_process.h"
#include "support/temp_home.h"

namespace valo::cli {
namespace {

TEST(ReminderCommandTest, UsageErrorsNameTheActions) {
  test::TempHome home;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"reminder"}, {"reminder", "on"}, {"reminder", "enable", "now"}}) {
    const test::CliRun run = test::runCli(home.tmp(), args);
    EXPECT_EQ(run.status, kExitUsage) << run.err;
    EXPECT_NE(run.err.find("reminder needs one of enable, disable, status"), std::string::npos)
        << run.err;
  }
  const test::CliRun help = test::runCli(home.tmp(), {"reminder", "--help"});
  EXPECT_EQ(help.status, kExitRan);
  EXPECT_NE(help.out.find("valo-reminder.timer"), std::string::npos) << help.out;
}

TEST(ReminderCommandTest, WithoutAUserManagerEachActionSaysSo) {
  test::TempHome home;
  // No session bus and a runtime folder without the manager's sockets: systemctl --user
  // finds no manager, whatever runs on this machine.
  home.setVariable("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  home.setVariable("XDG_RUNTIME_DIR", home.tmp());
  for (const char* action : {"enable", "status", "disable"}) {
    SCOPED_TRACE(action);
    const test::CliRun run = test::runCli(home.tmp(), {"reminder", action});
    EXPECT_EQ(run.status, kExitFailed);
    EXPECT_EQ(run.out, "");
    const bool noSystemd = run.err.find("systemctl was not found") != std::string::npos;
    EXPECT_TRUE(noSystemd || run.err.find("No systemd user manager is running for this user") !=
                                 std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("valo-cli check --notify"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace valo::cli
