// The sub-commands of valo-cli: the real program against its own simulator.

#include <gtest/gtest.h>

#include "app/cli/reply_fields.h"
#include "cli/cli_process.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

using cli::parseReplyFields;

TEST(ReplyFieldsTest, ReadsWhatTheBridgeWrites) {
  const auto fields = parseReplyFields(
      R"({'errCode':'0','errMsg':'','path':'C:\\a\'b\n\x01<\/x\u2028','n':'憑證'})");
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(fields->at("errCode"), "0");
  EXPECT_EQ(fields->at("errMsg"), "");
  EXPECT_EQ(fields->at("path"), "C:\\a'b\n\x01</x\xE2\x80\xA8");
  EXPECT_EQ(fields->at("n"), "憑證");
  for (const char* broken : {"", "{", "{'a':'b'", "{'a':'b',}", "{'a'}", "{'a':'b'}x", "x{}"}) {
    EXPECT_FALSE(parseReplyFields(broken).has_value()) << broken;
  }
}

// The same id is listed among the users in the scenarios that name users.
constexpr char kUser[] = "A123456789";

// Each test gets its own TempHome; the simulator runs only in tests that call startGateway, and
// the rest run the program with no gateway at all.
class SubCommandTest : public ::testing::Test {
 protected:
  // The simulator must be ready before ProgramsUseSimulator is built from it. A failed ASSERT in
  // this void helper ends only the helper, and the test goes on without a usable simulator. The
  // password file written here holds the password of the scenarios' user.
  void startGateway(const std::string& scenario) {
    sim_ = std::make_unique<GatewaySimProcess>(scenario);
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    programsUseSim_ = std::make_unique<ProgramsUseSimulator>(*sim_);
    writeTextFile(home_.path("password"), "demo1234\n");
  }

  // Runs the real program with the temporary folder and feeds input to its standard input.
  CliRun cli(std::vector<std::string> args, const std::string& input = "") {
    return runCli(home_.tmp(), args, input);
  }

  TempHome home_;
  // Members are destroyed in reverse order, so programsUseSim_ goes before sim_, and both go
  // before home_.
  std::unique_ptr<GatewaySimProcess> sim_;
  std::unique_ptr<ProgramsUseSimulator> programsUseSim_;
};

// Every case must end with status 2 and the given message somewhere in standard error; no
// simulator is started.
TEST_F(SubCommandTest, UsageErrorsAndHelpNeedNoGateway) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const Case cases[] = {
      {{"status"}, "--id ID is required"},
      {{"apply", "--id"}, "--id needs a value"},
      {{"apply", "--id", kUser, "extra"}, "unexpected argument extra"},
      {{"apply", "--id", kUser, "--otp-from", "a", "--otp-command", "b"},
       "--otp-from and --otp-command exclude each other"},
      {{"apply", "--id", kUser, "--password"}, "unknown option --password"},
      {{"shell", "--id", kUser}, "unknown command shell"},
      {{"deploy", "--id", kUser, "--browsers"}, "--browsers needs a value"},
      // Slips of the keyboard get the nearest name; options of other sub-commands are
      // refused by name.
      {{"aply", "--id", kUser}, "unknown command aply (did you mean apply?)"},
      {{"renew", "--id", kUser, "--new-pfx-pth", "x"},
       "unknown option --new-pfx-pth (did you mean --new-pfx-path?)"},
      {{"apply", "--id", kUser, "--pfx-password=x"},
       "unknown option --pfx-password=x (did you mean --pfx-password-file?)"},
      {{"passwd", "--id", kUser, "--otp-from", "f"},
       "--otp-from is not an option of passwd (see 'valo-cli passwd --help')"},
      {{"apply", "--id", kUser, "--new-pfx-path", "f"}, "--new-pfx-path is not an option of apply"},
  };
  for (const Case& c : cases) {
    const CliRun run = cli(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }

  // rfind with start 0 is a starts-with check: the usage line must open the help text.
  CliRun run = cli({"renew", "--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: valo-cli renew --id ID [OPTIONS]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--otp-command CMD"), std::string::npos);
  EXPECT_NE(run.out.find("--new-pfx-path PATH"), std::string::npos);
  run = cli({"deploy", "--help"});
  EXPECT_EQ(run.out.rfind("Usage: valo-cli deploy --id ID [OPTIONS]\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("--browsers LIST"), std::string::npos);
  // Only the options deploy takes.
  EXPECT_EQ(run.out.find("--otp-from"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("--new-pfx-path"), std::string::npos) << run.out;
  // The top-level help must list passwd and deploy on consecutive lines with their one-line
  // descriptions.
  run = cli({"--help"});
  EXPECT_NE(run.out.find("\n  passwd    Change the PFX file's password\n"
                         "  deploy    Install the certificate in web browsers\n"),
            std::string::npos)
      << run.out;
  // The sub-commands come first, the bridge methods after them under their own heading.
  EXPECT_LT(run.out.find("\n  login "), run.out.find("\nBridge methods"));
  EXPECT_LT(run.out.find("\nBridge methods"), run.out.find("\n  doLogin ID PASSWORD\n"));
}

// As this test expects: 4 when no gateway answers, 5 when the gateway refuses, 2 for a usage
// error, 1 for a local failure, and 6 for a cancellation.
TEST_F(SubCommandTest, ExitStatusSaysWhatHappened) {
  // Nothing listens where the environment points before a simulator runs.
  writeTextFile(home_.path("password"), "demo1234\n");
  // No simulator runs yet, so nothing answers at the address the environment gives, and the result
  // is status 4.
  CliRun run = cli({"status", "--id", kUser, "--password-file", home_.path("password")});
  EXPECT_EQ(run.status, 4) << run.err;

  startGateway("{}");
  // A wrong password: refused by the gateway, its message on standard error only.
  writeTextFile(home_.path("wrong"), "wrong-pass\n");
  run = cli({"login", "--id", kUser, "--password-file", home_.path("wrong")});
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("<53907>使用者登入失敗"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("wrong-pass"), std::string::npos);

  // An empty password never reaches the gateway.
  run = cli({"login", "--id", kUser}, "  \n");
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("登入密碼空白"), std::string::npos) << run.err;
  EXPECT_EQ(sim_->journalOf("doLogin").size(), 1u);

  // A missing password file stops before the gateway is asked anything.
  run = cli({"login", "--id", kUser, "--password-file", home_.path("missing")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(sim_->journalOf("doLogin").size(), 1u);

  // Declining the agreement cancels; the session still ends with a logout.
  run = cli({"--no", "apply", "--id", kUser, "--password-file", home_.path("password")});
  // --no answers no to the agreement; applyCert is never called, yet doLogout is still called
  // once.
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_NE(run.err.find("<59101>"), std::string::npos) << run.err;
  EXPECT_TRUE(sim_->journalOf("applyCert").empty());
  EXPECT_EQ(sim_->journalOf("doLogout").size(), 1u);
}

TEST_F(SubCommandTest, LoginShowsTheStatusInWordsInUpperCase) {
  startGateway("{}");
  // The id is given in lower case with a leading blank, and the login still succeeds.
  const CliRun run =
      cli({"login", "--id", " a123456789", "--password-file", home_.path("password")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "功能狀態: 30001\n"
            "憑證申請: 可使用\n"
            "憑證展期: 不可使用\n"
            "憑證下載: 可使用\n"
            "憑證數: 0\n"
            "有效憑證數: 0\n");
  ASSERT_EQ(sim_->journalOf("doLogin").size(), 1u);
  EXPECT_EQ(sim_->journalOf("doLogout").size(), 1u);
  // Neither the password nor anything of the session shows.
  EXPECT_EQ(run.err.find("demo1234"), std::string::npos);
}

TEST_F(SubCommandTest, AWrongOneTimePasswordThreeTimesStopsTheApplication) {
  // One user with an applicable status; --otp-command prints 000000, which the gateway refuses
  // every time.
  startGateway(R"({"users": [{"id": "A123456789", "password": "demo1234",
      "phone": "0912345678", "email": "demo@example.com", "cn": "A123456789-00-00",
      "fnStatus": "10001", "certCount": 0, "effectCertCount": 0}]})");
  const CliRun run = cli({"--yes", "apply", "--id", kUser, "--password-file",
                          home_.path("password"), "--otp-command", "echo 000000"});
  EXPECT_EQ(run.status, 5) << run.err;
  EXPECT_NE(run.out.find("將發送OTP驗證碼到以下手機號碼：0912***678\nOTP 驗證碼已送出!!\n"),
            std::string::npos)
      << run.out;
  // Each code is tried as the page tries it: two refusals shown, the third ends the command.
  const std::string refusal = "OTP 驗證碼錯誤";
  // The first pair of refusal lines must start exactly two refusal lines before the end, so the
  // output ends with them. refusal.size() counts UTF-8 bytes, plus one newline for each line.
  EXPECT_EQ(run.out.find(refusal + "\n" + refusal + "\n"),
            run.out.size() - 2 * (refusal.size() + 1))
      << run.out;
  EXPECT_NE(run.err.find(refusal), std::string::npos) << run.err;
  // Three verification attempts reach the gateway, and no application follows them.
  EXPECT_EQ(sim_->journalOf("doVerifyOTP").size(), 3u);
  EXPECT_TRUE(sim_->journalOf("applyCert").empty());
}

// A renewal signs with the current PFX and writes the renewed certificate where it is
// told: the two files are named apart, and the old one stays as it was.
TEST_F(SubCommandTest, RenewReadsOnePfxAndWritesAnother) {
  // The simulator writes each one-time password it sends as a JSON line to this file; renew reads
  // it back from there below.
  const std::string outbox = home_.path("otp-outbox.jsonl");
  startGateway(R"({"otpOutbox": ")" + outbox + R"("})");
  writeTextFile(home_.path("pfx-password"), "abcd1234\n");
  const std::vector<std::string> common = {"--id",
                                           kUser,
                                           "--password-file",
                                           home_.path("password"),
                                           "--pfx-password-file",
                                           home_.path("pfx-password")};
  auto withCommon = [&](std::vector<std::string> args) {
    args.insert(args.end(), common.begin(), common.end());
    return args;
  };
  // The apply step creates the current PFX under the home's NOSK folder, which renew then signs
  // with.
  CliRun run = cli(withCommon({"--yes", "apply"}));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string current = home_.home() + "/NOSK/A123456789.pfx";
  EXPECT_NE(run.out.find("憑證檔儲存位置: " + current + "\n"), std::string::npos) << run.out;
  const std::string before = readTextFile(current);
  ASSERT_FALSE(before.empty());

  const std::string renewed = home_.path("renewed/A123456789-new.pfx");
  run = cli(
      withCommon({"--yes", "renew", "--pfx-path", current, "--new-pfx-path", renewed,
                  "--otp-command", "sed -n '$s/.*\"code\":\"\\([0-9]*\\)\".*/\\1/p' " + outbox}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證更新完成\n憑證檔儲存位置: " + renewed + "\n"), std::string::npos)
      << run.out;
  // The current PFX must be byte for byte what apply left, and the renewed file must exist with
  // content.
  EXPECT_EQ(readTextFile(current), before) << "the current PFX was overwritten";
  EXPECT_FALSE(readTextFile(renewed).empty());
  EXPECT_EQ(sim_->journalOf("renewCert").size(), 1u);
}

// A source of an answer that the command line named and that fails is no cancellation:
// the command says what failed and ends with status 1.
TEST_F(SubCommandTest, AFailingAnswerSourceSaysWhyAndIsNoCancellation) {
  startGateway(R"({"users": [{"id": "A123456789", "password": "demo1234",
      "phone": "0912345678", "email": "demo@example.com", "cn": "A123456789-00-00",
      "fnStatus": "10001", "certCount": 0, "effectCertCount": 0}]})");
  struct Case {
    std::vector<std::string> options;
    std::string reason;
  };
  // The cases are a missing OTP file, a command that exits with status 3, a command killed by
  // SIGTERM, and a folder given as the PFX password file. Only the tail of the signal message is
  // matched.
  const Case cases[] = {
      {{"--otp-from", home_.path("no-such-file")},
       "valo-cli: cannot read " + home_.path("no-such-file") + ": No such file or directory\n"},
      {{"--otp-command", "echo 12; exit 3"},
       "valo-cli: the command echo 12; exit 3 exited with status 3\n"},
      {{"--otp-command", "kill -TERM $$"}, "was killed by signal 15\n"},
      {{"--pfx-password-file", home_.tmp()},
       "valo-cli: cannot read " + home_.tmp() + ": Is a directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--yes", "apply",           "--id",
                                     kUser,   "--password-file", home_.path("password")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = cli(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    // None of these failures may be reported as the user cancelling the OTP.
    EXPECT_EQ(run.err.find("您選擇了取消 OTP 驗證"), std::string::npos) << run.err;
  }
  // No case gets as far as applying for a certificate.
  EXPECT_TRUE(sim_->journalOf("applyCert").empty());
}

}  // namespace
}  // namespace valo::test
