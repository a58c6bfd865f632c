// The real valo-cli program, run as a separate process.

#include <gtest/gtest.h>

#include "cli/cli_process.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

// The exact text one getClientVersion call prints, newline included; tests that run it more than
// once expect copies of it joined end to end.
constexpr char kVersionReply[] = "{'errCode':'0','errMsg':'','clientVersion':'1.3'}\n";

// Each test runs its own simulator on free ports and points the program at it.
class ValoCliTest : public ::testing::Test {
 protected:
  // Every test starts on the empty scenario; a test that needs other gateway behaviour calls
  // startGateway again with its own.
  void SetUp() override { startGateway("{}"); }

  void startGateway(const std::string& scenario) {
    // The redirect built from the old simulator goes first, while that simulator still exists,
    // then the simulator itself.
    programsUseSim_.reset();
    sim_.reset();
    sim_ = std::make_unique<GatewaySimProcess>(scenario);
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    // Made only after the simulator reports ready, so the program under test is pointed at a
    // running gateway.
    programsUseSim_ = std::make_unique<ProgramsUseSimulator>(*sim_);
  }

  CliRun cli(const std::vector<std::string>& args, const std::string& input = "") {
    // Each run gets the test's temporary home, and the input is fed to its standard input.
    return runCli(home_.tmp(), args, input);
  }

  // Members are destroyed in reverse order, so the redirect goes before the simulator, and both go
  // before the temporary home.
  TempHome home_;
  std::unique_ptr<GatewaySimProcess> sim_;
  std::unique_ptr<ProgramsUseSimulator> programsUseSim_;
};

TEST_F(ValoCliTest, VersionAndHelp) {
  CliRun run = cli({"--version"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "1.3\n");

  run = cli({"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: valo-cli", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("bare -"), std::string::npos);
  // Every bridge method with the arguments it takes.
  for (const char* line : {"\n  doLogin ID PASSWORD\n", "\n  sendOtp CHANNEL OP-TYPE\n",
                           "\n  getRandom\n", "\n  validateOtp CODE\n"}) {
    // Each line is looked for with its leading newline and indent and its trailing newline, so
    // only a whole help line matches, with exactly the arguments shown.
    EXPECT_NE(run.out.find(line), std::string::npos) << line;
  }

  // The gateway the build was made for, not the one the environment names.
  run = cli({"--about"});
  EXPECT_EQ(run.status, 0);
  // rfind at position 0 checks the output only begins with this text; more may follow.
  EXPECT_EQ(run.out.rfind("valo-cli 1.3\nGateway host: 127.0.0.1:8443\n", 0), 0u) << run.out;
}

TEST_F(ValoCliTest, CallPrintsTheReplyText) {
  const CliRun run = cli({"call", "getClientVersion"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The reply goes to standard output alone; nothing is written to standard error.
  EXPECT_EQ(run.out, kVersionReply);
  EXPECT_EQ(run.err, "");
}

TEST_F(ValoCliTest, UsageErrorsExitWithTwoAndSayWhatIsExpected) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // Every case must exit with 2, print nothing on standard output, and put its message on standard
  // error. A near miss such as dologon gets a suggestion, and a count of one reads "argument".
  const Case cases[] = {
      {{"call", "getClientVersion", "extra"}, "getClientVersion takes 0 arguments, 1 given"},
      {{"call", "doLogin", "A123456789"}, "doLogin takes 2 arguments, 1 given"},
      {{"call", "getFnStatus"}, "getFnStatus takes 1 argument, 0 given"},
      {{"call", "noSuchMethod"},
       "unknown method noSuchMethod; 'valo-cli --help' lists the methods"},
      {{"call", "dologon", "A123456789", "x"}, "unknown method dologon; did you mean doLogin?"},
      {{}, "no command given"},
      {{"--yes", "--no", "call", "getClientVersion"}, "--yes and --no exclude each other"},
  };
  for (const Case& c : cases) {
    const CliRun run = cli(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
}

TEST_F(ValoCliTest, RunPrintsRepliesInOrderAndStopsAtCloseApp) {
  // Two replies are expected: getClientVersion and GETCLIENTVERSION, so method names match
  // whatever their case. doTest prints nothing, and the unknown method after closeApp is never
  // run.
  const std::string script =
      "# replies come one per line\n"
      "\n"
      "getClientVersion\r\n"
      "   doTest 'A1 23'\n"
      "doTest x\n"
      "GETCLIENTVERSION\n"
      "closeApp\n"
      "noSuchMethod after the close\n";
  writeTextFile(home_.path("calls.txt"), script);
  const std::string expected = std::string(kVersionReply) + kVersionReply;

  CliRun run = cli({"run", home_.path("calls.txt")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.err, "");

  // With no file, or with "-", the script is read from standard input.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"run"}, {"run", "-"}}) {
    run = cli(args, script);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected);
  }
}

TEST_F(ValoCliTest, RunStopsAtABadLineNamingIt) {
  writeTextFile(home_.path("bad.txt"),
                "getClientVersion\n# fine so far\ndoTest 'unclosed\ngetClientVersion\n");
  CliRun run = cli({"run", home_.path("bad.txt")});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, kVersionReply);
  EXPECT_NE(run.err.find("bad.txt:3: unterminated single quote"), std::string::npos) << run.err;

  run = cli({"run"}, "getClientVersion\ngetFnStatus\n");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, kVersionReply);
  EXPECT_NE(run.err.find("<stdin>:2: getFnStatus takes 1 argument, 0 given"), std::string::npos)
      << run.err;

  // A NUL inside a line would cut the id short on its way to the gateway.
  run = cli({"run"}, std::string("doLogin A123456789\0X demo1234\n", 30));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("<stdin>:1: the line holds a NUL byte"), std::string::npos) << run.err;
  // An empty doLogin journal shows the line never reached the gateway.
  EXPECT_TRUE(sim_->journalOf("doLogin").empty());

  // A script that cannot be opened exits with 1, not with the usage status 2.
  run = cli({"run", home_.path("missing.txt")});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing.txt"), std::string::npos);
}

TEST_F(ValoCliTest, ADashArgumentTakesTheNextInputLine) {
  CliRun run = cli({"call", "doTest", "-"}, "secret\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // no prompt when the input is not a terminal

  // The argument asked for is named as the page names it.
  run = cli({"call", "doLogin", "A123456789", "-"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("no input line left for doLogin password"), std::string::npos) << run.err;
  EXPECT_TRUE(sim_->journalOf("doLogin").empty());
  // The length of 10 is 4 for "demo", 1 for the NUL and 5 for "1234\n".
  run = cli({"call", "doLogin", "A123456789", "-"}, std::string("demo\0"
                                                                "1234\n",
                                                                10));
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("the input line for doLogin password holds a NUL byte"), std::string::npos)
      << run.err;
  EXPECT_TRUE(sim_->journalOf("doLogin").empty());

  // In a script read from standard input the value is the line after the call, so it is
  // not run as a call; a quoted dash is a plain argument.
  run = cli({"run"}, "doTest -\ngetClientVersion\ngetClientVersion\n");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kVersionReply);
  run = cli({"run"}, "doTest '-'\ngetClientVersion\ngetClientVersion\n");
  EXPECT_EQ(run.out, std::string(kVersionReply) + kVersionReply);
}

TEST_F(ValoCliTest, RunHoldsOneLoginForTheCallsAfterIt) {
  writeTextFile(home_.path("session.txt"),
                "doLogin A123456789 -\n"
                "getFnStatus A123456789\n"
                "doLogout A123456789\n");
  // The script comes from a file, so the dash takes "demo1234" from standard input; --no answers
  // any question the run asks.
  const CliRun run = cli({"--no", "run", home_.path("session.txt")}, "demo1234\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Three lines: the login reply, the status reply, and "0" for the logout.
  EXPECT_EQ(
      run.out,
      "{'errCode':'0','errMsg':'(登入成功)','phone':'0912345678','email':'demo@example.com'}\n"
      "{'errCode':'0','errMsg':'','fnStatus':'30001','certCount':'0',"
      "'effectCertCount':'0'}\n"
      "0\n");

  // The version check, the login, the status query and the logout, in one session.
  ASSERT_EQ(sim_->journalOf("checkVersion").size(), 1u);
  ASSERT_EQ(sim_->journalOf("doLogin").size(), 1u);
  const auto status = sim_->journalOf("getFnStatus");
  const auto logout = sim_->journalOf("doLogout");
  ASSERT_EQ(status.size(), 1u);
  ASSERT_EQ(logout.size(), 1u);
  // Both later calls carry the login ID as their session.
  EXPECT_EQ(status[0].value("session", ""), "A123456789");
  EXPECT_EQ(logout[0].value("session", ""), "A123456789");
  // The simulator records any protocol violation on each journal entry; none may appear.
  for (const auto& entry : sim_->journal()) {
    EXPECT_TRUE(entry.value("violations", nlohmann::json::array()).empty()) << entry.dump();
  }
}

TEST_F(ValoCliTest, AnOutdatedClientStopsBeforeAnyCall) {
  // The gateway accepts only 1.4, so this 1.3 client exits with 3 and makes no call.
  startGateway(R"({"acceptedVersions": ["1.4"]})");
  const CliRun run = cli({"call", "getClientVersion"});
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("<53705>用戶端版本資訊不符"), std::string::npos) << run.err;
  EXPECT_TRUE(sim_->journalOf("doLogin").empty());
}

TEST_F(ValoCliTest, AnUnreachableGatewayFailsTheStart) {
  // Same order as in startGateway, so nothing is listening when the program starts; it exits with
  // 1.
  programsUseSim_.reset();
  sim_.reset();
  const CliRun run = cli({"call", "getClientVersion"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("版本檢核失敗，請檢查您的網路連線狀態"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace valo::test
