// valo-cli check: the report, its exit status and JSON over a temporary home with the
// test clock, and the real program without a password or the network; the notice on a
// private session bus, and none without a bus.

#include "app/cli/check_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/cli/exit_status.h"
#include "cli/cli_process.h"
#include "cli/notification_server.h"
#include "pki/held_pfx_copies.h"
#include "support/held_certs.h"
#include "support/test_platform.h"
#include "support/test_util.h"

namespace valo::cli {
namespace {

using std::chrono::days;
using std::chrono::hours;
using TimePoint = std::chrono::system_clock::time_point;

// One password both writes each PFX and is recorded alongside it, so the check can open the files
// it is told of.
constexpr char kPassword[] = "abcdefg1";
// Noon on 1 June 2030; the JSON test expects exactly this as checkedAt, and every certificate's
// dates are offsets from it.
const TimePoint kNow = std::chrono::sys_days{std::chrono::year{2030} / 6 / 1} + hours{12};

// Stands in for the desktop: keeps every notice in send order and reports it shown, so the tests
// read the notice without a session bus.
class RecordingSender : public NoticeSender {
 public:
  NoticeOutcome send(const DesktopNotice& notice) override {
    sent.push_back(notice);
    return NoticeOutcome::kShown;
  }
  std::vector<DesktopNotice> sent;
};

// What a user may hold, by name.
enum class Holding { kValid, kDue, kExpired, kReplacedExpired, kDeletedExpiredPfx };

// A temporary home at the test clock's kNow holding certificates.
class HeldHome {
 public:
  // Pinning the clock before any hold makes days left exact: a certificate ending at kNow plus 10
  // days reports 10.
  HeldHome() { platform_.clock.setNow(kNow); }

  // Each call takes the next serial from 1, so the n-th hold in a home gets serial n and, if it
  // writes one, the PFX NOSK/n.pfx; the text and JSON tests rely on kDue being second, giving
  // serial 2 and /NOSK/2.pfx.
  void hold(Holding holding) {
    platform::CertStores& stores = platform_.certStores;
    const std::string root = platform_.environment.stateRoot();
    const std::string serial = std::to_string(++serial_);
    const std::string pfx = platform_.home.home() + "/NOSK/" + serial + ".pfx";
    switch (holding) {
      // 356 days left, beyond the default 30-day threshold, held only in the store MY.
      case Holding::kValid: {
        X509Ptr cert =
            test::makeHeldCert("A111111111-00", serial, kNow - days{9}, kNow + days{356});
        test::addToMy(stores, cert.get());
        break;
      }
      // 10 days left, inside the default threshold, held only as a recorded PFX file.
      case Holding::kDue: {
        X509Ptr cert =
            test::makeHeldCert("B222222222-00", serial, kNow - days{355}, kNow + days{10});
        test::writeHeldPfx(pfx, cert.get(), kPassword);
        recordHeldPfx(root, pfx, kPassword);
        break;
      }
      // Ended 5 days ago and still in MY, so it counts as expired.
      case Holding::kExpired: {
        X509Ptr cert =
            test::makeHeldCert("C333333333-00", serial, kNow - days{370}, kNow - days{5});
        test::addToMy(stores, cert.get());
        break;
      }
      // An expired PFX for D444444444-00 plus a renewal of the same name in MY; the old one
      // reports as replaced and the exit status stays kExitRan, as the cases below show.
      case Holding::kReplacedExpired: {
        X509Ptr old =
            test::makeHeldCert("D444444444-00", serial, kNow - days{400}, kNow - days{35});
        test::writeHeldPfx(pfx, old.get(), kPassword);
        recordHeldPfx(root, pfx, kPassword);
        X509Ptr renewed =
            test::makeHeldCert("D444444444-00", serial + "0", kNow - days{40}, kNow + days{325});
        test::addToMy(stores, renewed.get());
        break;
      }
      // Recorded but then deleted, so its record points at no file; the report leaves it out
      // altogether.
      case Holding::kDeletedExpiredPfx: {
        X509Ptr cert =
            test::makeHeldCert("E555555555-00", serial, kNow - days{400}, kNow - days{35});
        test::writeHeldPfx(pfx, cert.get(), kPassword);
        recordHeldPfx(root, pfx, kPassword);
        std::filesystem::remove(pfx);
        break;
      }
    }
  }

  // Options must parse cleanly; the report is captured into output for the expectations, and the
  // status is returned.
  int check(const std::vector<std::string>& args) {
    CheckOptions options;
    EXPECT_EQ(parseCheckOptions(args, options), "");
    std::ostringstream out;
    platform::Services services = platform_.services();
    const int status = runCheck(services, options, sender, out);
    output = out.str();
    return status;
  }

  test::TestPlatform platform_;
  RecordingSender sender;
  std::string output;

 private:
  int serial_ = 0;
};

// Worked bounds: with 10 days left, --days 10 is not due but --days=11 is, so a certificate is due
// when its days left fall below the threshold; --days 400 makes even the 356-day certificate due;
// an expired one outranks a due one, and --days 0 with JSON still reports expired.
TEST(CheckCommandTest, ExitStatusSaysWhetherARenewalIsDueOrACertificateExpired) {
  const struct {
    std::vector<Holding> holdings;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, {}, kExitRan},
      {{Holding::kValid}, {}, kExitRan},
      {{Holding::kValid, Holding::kDue}, {}, kExitRenewalDue},
      {{Holding::kDue, Holding::kExpired}, {}, kExitExpired},
      {{Holding::kValid, Holding::kReplacedExpired}, {}, kExitRan},
      {{Holding::kValid, Holding::kDeletedExpiredPfx}, {}, kExitRan},
      {{Holding::kDue}, {"--days", "10"}, kExitRan},
      {{Holding::kDue}, {"--days=11"}, kExitRenewalDue},
      {{Holding::kValid}, {"--days", "400"}, kExitRenewalDue},
      {{Holding::kExpired}, {"--days", "0", "--json"}, kExitExpired},
  };
  // A fresh HeldHome per case, so serials, stores and the recorded PFX list start empty each time.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    HeldHome home;
    for (Holding holding : cases[i].holdings) home.hold(holding);
    EXPECT_EQ(home.check(cases[i].args), cases[i].status) << home.output;
  }
}

// The registry value of 7 days makes the 10-day certificate not due; an explicit --days 30
// overrides it.
TEST(CheckCommandTest, TheRegistryThresholdHoldsUnlessDaysIsGiven) {
  HeldHome home;
  home.hold(Holding::kDue);
  ASSERT_TRUE(home.platform_.registry.setValue(platform::RegistryRoot::kCurrentUser,
                                               kReminderRegistryKey, kReminderDaysValue,
                                               platform::RegistryValue::Dword(7)));
  EXPECT_EQ(home.check({}), kExitRan);
  EXPECT_NE(home.output.find("threshold 7 days"), std::string::npos) << home.output;
  EXPECT_EQ(home.check({"--days", "30"}), kExitRenewalDue);
}

// With all five holdings the exit status is expired; kDue is the second hold, hence /NOSK/2.pfx.
TEST(CheckCommandTest, TheTextNamesEachCertificateWhereItIsAndItsDaysLeft) {
  HeldHome home;
  for (Holding holding : {Holding::kValid, Holding::kDue, Holding::kExpired,
                          Holding::kReplacedExpired, Holding::kDeletedExpiredPfx}) {
    home.hold(holding);
  }
  EXPECT_EQ(home.check({}), kExitExpired);
  const std::string& out = home.output;
  for (const char* text :
       {"B222222222-00: due", "(10 days left)", "C333333333-00: expired", "(expired 5 days ago)",
        "D444444444-00: replaced", "held in:  certificate store MY", "/NOSK/2.pfx",
        "subject:  CN=B222222222-00, O=Test Brokerage, C=TW", "A certificate has expired"}) {
    EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
  }
  EXPECT_EQ(out.find("E555555555-00"), std::string::npos) << "its PFX was deleted\n" << out;
}

TEST(CheckCommandTest, JsonIsOneDocumentWithEveryCertificate) {
  HeldHome home;
  for (Holding holding : {Holding::kValid, Holding::kDue, Holding::kReplacedExpired}) {
    home.hold(holding);
  }
  EXPECT_EQ(home.check({"--json"}), kExitRenewalDue);
  const nlohmann::json report = nlohmann::json::parse(home.output);
  EXPECT_EQ(report["status"], "due");
  EXPECT_EQ(report["exitStatus"], kExitRenewalDue);
  EXPECT_EQ(report["thresholdDays"], 30);
  EXPECT_EQ(report["checkedAt"], "2030-06-01T12:00:00Z");
  // Four entries: the valid one, the due one, and both halves of the replaced pair; the deleted
  // PFX is absent.
  ASSERT_EQ(report["certificates"].size(), 4u);
  // Soonest end first: the replaced one ended 35 days ago.
  const nlohmann::json& replaced = report["certificates"][0];
  EXPECT_EQ(replaced["state"], "replaced");
  EXPECT_EQ(replaced["daysLeft"], -35);
  const nlohmann::json& due = report["certificates"][1];
  EXPECT_EQ(due["state"], "due");
  EXPECT_EQ(due["name"], "B222222222-00");
  EXPECT_EQ(due["subject"], "CN=B222222222-00, O=Test Brokerage, C=TW");
  EXPECT_EQ(due["serial"], "2");
  EXPECT_EQ(due["daysLeft"], 10);
  EXPECT_EQ(due["notAfter"], "2030-06-11T12:00:00Z");
  EXPECT_EQ(due["locations"],
            nlohmann::json::parse(R"([{"type":"pfx","path":")" + home.platform_.home.home() +
                                  R"(/NOSK/2.pfx"}])"));
  // Index 2 is the renewed D444444444-00 with 325 days left, ahead of the valid one with 356.
  EXPECT_EQ(report["certificates"][2]["locations"][0]["store"], "MY");
}

TEST(CheckCommandTest, NotifyShowsOneNoticeOnlyWhenSomethingIsDue) {
  HeldHome quiet;
  quiet.hold(Holding::kValid);
  quiet.hold(Holding::kReplacedExpired);
  // A replaced expiry is not something due, so --notify stays silent.
  EXPECT_EQ(quiet.check({"--notify"}), kExitRan);
  EXPECT_TRUE(quiet.sender.sent.empty());

  HeldHome due;
  due.hold(Holding::kDue);
  due.hold(Holding::kExpired);
  EXPECT_EQ(due.check({}), kExitExpired);
  EXPECT_TRUE(due.sender.sent.empty()) << "no notice without --notify";
  EXPECT_EQ(due.check({"--notify"}), kExitExpired);
  ASSERT_EQ(due.sender.sent.size(), 1u);
  const DesktopNotice& notice = due.sender.sent[0];
  // With an expired certificate present the summary reads as expired, while the due-only run in
  // the program test below reads as about to expire; 2030/05/27 is kNow minus 5 days and
  // 2030/06/11 kNow plus 10.
  EXPECT_EQ(notice.summary, "憑證已到期");
  EXPECT_NE(notice.body.find("B222222222-00 的憑證將於 2030/06/11 到期 (剩 10 天)"),
            std::string::npos)
      << notice.body;
  EXPECT_NE(notice.body.find("C333333333-00 的憑證已於 2030/05/27 到期"), std::string::npos)
      << notice.body;
  EXPECT_EQ(notice.openLabel, "開啟 VALO");
}

// Each list is rejected: a missing value, a negative, a non-number, 3651 days, the --id form, and
// a stray positional argument.
TEST(CheckCommandTest, BadOptionsAreUsageErrors) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--days"},
                                             {"--days", "-1"},
                                             {"--days", "x"},
                                             {"--days=3651"},
                                             {"--id", "A1"},
                                             {"extra"}}) {
    CheckOptions options;
    EXPECT_NE(parseCheckOptions(args, options), "") << args[0];
  }
}

// The real program: no password, no gateway (none runs), real time.
class CheckProgramTest : public ::testing::Test {
 protected:
  // Uses the real clock because the program runs as its own process; the certificate ends 10 days
  // from now.
  void holdDueInMy() {
    const TimePoint now = std::chrono::system_clock::now();
    X509Ptr cert = test::makeHeldCert("B222222222-00", "0B", now - days{355}, now + days{10});
    test::addToMy(platform_.certStores, cert.get());
  }
  // Runs the program as a separate process; the returned CliRun carries its status, out and err.
  test::CliRun run(const std::vector<std::string>& args) {
    return test::runCli(platform_.home.tmp(), args);
  }
  test::TestPlatform platform_;
};

TEST_F(CheckProgramTest, AnswersScriptsWithTheExitStatusAndJson) {
  test::CliRun empty = run({"check"});
  EXPECT_EQ(empty.status, kExitRan) << empty.err;
  EXPECT_NE(empty.out.find("No certificate held"), std::string::npos) << empty.out;

  holdDueInMy();
  test::CliRun due = run({"check", "--json"});
  EXPECT_EQ(due.status, kExitRenewalDue) << due.err;
  EXPECT_EQ(due.err, "");
  const nlohmann::json report = nlohmann::json::parse(due.out);
  ASSERT_EQ(report["certificates"].size(), 1u);
  EXPECT_EQ(report["certificates"][0]["daysLeft"], 9) << "a few seconds have passed since";

  // 9 days left is not below 5, so nothing is due.
  EXPECT_EQ(run({"check", "--days", "5"}).status, kExitRan);
  test::CliRun bad = run({"check", "--days", "soon"});
  EXPECT_EQ(bad.status, kExitUsage);
  EXPECT_NE(bad.err.find("--days needs a whole number"), std::string::npos) << bad.err;
  EXPECT_NE(run({"check", "--help"}).out.find("Exit status: 0 nothing is due, 7"),
            std::string::npos);
}

TEST_F(CheckProgramTest, NotifyWithoutASessionBusPrintsTheReportOnly) {
  holdDueInMy();
  // No bus address and a runtime directory of the temporary folder leave the notifier no session
  // bus to reach; the check still reports and exits with the due status.
  platform_.home.setVariable("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
  platform_.home.setVariable("XDG_RUNTIME_DIR", platform_.home.tmp());
  test::CliRun result = run({"check", "--notify"});
  EXPECT_EQ(result.status, kExitRenewalDue);
  EXPECT_EQ(result.err, "");
  EXPECT_NE(result.out.find("B222222222-00: due"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("No desktop session: no notification shown."), std::string::npos)
      << result.out;
}

TEST_F(CheckProgramTest, TheNoticeReachesTheNotificationServiceAndItsActionOpensTheWindow) {
  holdDueInMy();
  // The window is a stand-in that records its start.
  const std::string bin = platform_.home.path("bin");
  std::filesystem::create_directories(bin);
  const std::string started = platform_.home.path("window-started");
  // The script named valo, first on PATH, writes the marker, so the marker's presence shows the
  // notice's action started the window.
  test::writeScript(bin + "/valo", "echo started > '" + started + "'");
  platform_.home.prependToPath(bin);

  // Closing the notice must not start the window; choosing the default action must.
  for (auto answer : {test::NotificationServer::Answer::kClose,
                      test::NotificationServer::Answer::kChooseDefault}) {
    const bool choose = answer == test::NotificationServer::Answer::kChooseDefault;
    SCOPED_TRACE(choose ? "the user opens the window" : "the user closes the notice");
    test::NotificationServer server(answer);
    ASSERT_TRUE(server.ok()) << server.error();
    platform_.home.setVariable("DBUS_SESSION_BUS_ADDRESS", server.address());

    test::CliRun result = run({"check", "--notify"});
    EXPECT_EQ(result.status, kExitRenewalDue) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<test::NotificationServer::Notice> notices = server.notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].appName, "VALO 憑證管理程式");
    EXPECT_EQ(notices[0].summary, "憑證即將到期");
    EXPECT_NE(notices[0].body.find("B222222222-00 的憑證將於 "), std::string::npos)
        << notices[0].body;
    // Actions come as id and label pairs: a default action and an open action, both with the same
    // label.
    EXPECT_EQ(notices[0].actions,
              (std::vector<std::string>{"default", "開啟 VALO", "open", "開啟 VALO"}));
    EXPECT_EQ(notices[0].desktopEntry, "valo");
    if (choose) {
      EXPECT_TRUE(test::waitForFile(started)) << "the window was not started";
    } else {
      EXPECT_FALSE(test::fileExists(started));
    }
  }
}

}  // namespace
}  // namespace valo::cli
