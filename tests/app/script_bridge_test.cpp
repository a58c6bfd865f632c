/*
 * Checks the table of methods the bridge publishes to the page, how calls with wrong names or
 * argument counts are refused, and the replies of methods answered without the gateway. The
 * context points at an endpoint that cannot be reached. The fixture builds the test platform, the
 * context and the bridge in that order, and the bridge's close callback counts into
 * closeRequests_. Tests go through the text helper, except where a method answers a number or
 * nothing. A last test calls certInfoReply directly.
 */
#include "app/script_bridge.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>

#include "app/bridge_reply.h"
#include "support/gateway_sim_process.h"
#include "support/test_platform.h"

namespace valo {
namespace {

class ScriptBridgeTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so context_ and closeRequests_ exist before bridge_ is
  // handed them.
  ScriptBridgeTest()
      : context_(platform_.services(), test::unreachableEndpoint()),
        bridge_(context_, [this] { ++closeRequests_; }) {}

  // Fails the test but returns an empty text when the call is refused or answers another kind.
  std::string text(std::string_view method, std::vector<std::string> args = {}) {
    auto reply = bridge_.call(method, args);
    EXPECT_TRUE(reply.has_value()) << method;
    if (!reply) return {};
    EXPECT_EQ(reply->kind, BridgeReturn::kText) << method;
    return reply->text;
  }

  test::TestPlatform platform_;
  Context context_;
  int closeRequests_ = 0;
  ScriptBridge bridge_;
};

// The order is the dispatch order. Lookup ignores case but needs the whole name:
// "getClientVersions" finds nothing.
TEST_F(ScriptBridgeTest, PublishesTheTwentyFourMethodsInDispatchOrder) {
  const char* expected[] = {"doTest",
                            "iAmAlive",
                            "getClientPfxFilePath",
                            "getClientVersion",
                            "doLogin",
                            "doLogout",
                            "getFnStatus",
                            "crtNewCert",
                            "replaceCert",
                            "dlCert",
                            "qrySvrCertInfo",
                            "qryClntCertInfo",
                            "qryIECertInfo",
                            "impUserCert",
                            "bakUserCert",
                            "changePfxPwd",
                            "deployCert",
                            "openFileManager",
                            "closeApp",
                            "getRandom",
                            "isDepCertAuto",
                            "isClientDepCertAble",
                            "sendOtp",
                            "validateOtp"};
  auto methods = bridgeMethods();
  ASSERT_EQ(methods.size(), std::size(expected));
  for (size_t i = 0; i < methods.size(); ++i) EXPECT_STREQ(methods[i].name, expected[i]);
  EXPECT_EQ(findBridgeMethod("doLogin")->parameterCount, 2);
  EXPECT_EQ(findBridgeMethod("doLogout")->returns, BridgeReturn::kShort);
  EXPECT_EQ(findBridgeMethod("GETCLIENTVERSION"), findBridgeMethod("getClientVersion"));
  EXPECT_EQ(findBridgeMethod("getClientVersions"), nullptr);
}

// The bridge refuses a call, answering nothing at all, when the name is unknown or the argument
// count differs. getClientVersion takes none, doLogin two.
TEST_F(ScriptBridgeTest, RejectsUnknownNamesAndWrongArgumentCounts) {
  EXPECT_FALSE(bridge_.call("noSuchMethod", {}).has_value());
  EXPECT_FALSE(bridge_.call("getClientVersion", {"extra"}).has_value());
  EXPECT_FALSE(bridge_.call("doLogin", {"A123456789"}).has_value());
}

TEST_F(ScriptBridgeTest, ClientVersionReply) {
  EXPECT_EQ(text("getClientVersion"), "{'errCode':'0','errMsg':'','clientVersion':'1.3'}");
}

TEST_F(ScriptBridgeTest, PfxPathDoublesBackslashesAndReportsExistence) {
  // The stored path is C:\\share\cert.pfx, and every backslash is doubled in the reply: two become
  // four, one becomes two. pfxFileExist is 'N' because the file does not exist.
  context_.config.set("env.userPfxFilePath", "C:\\\\share\\cert.pfx");
  EXPECT_EQ(text("getClientPfxFilePath"),
            "{'errCode':'0','errMsg':'','pfxFilePath':'C:\\\\\\\\share\\\\cert.pfx',"
            "'pfxFileExist':'N'}");

  const std::string existing = platform_.home.path("user.pfx");
  std::ofstream(existing) << "x";
  context_.config.set("env.userPfxFilePath", existing);
  EXPECT_EQ(text("getClientPfxFilePath"),
            "{'errCode':'0','errMsg':'','pfxFilePath':'" + existing + "','pfxFileExist':'Y'}");
  // A folder also counts as existing.
  context_.config.set("env.userPfxFilePath", platform_.home.root());
  EXPECT_NE(text("getClientPfxFilePath").find("'pfxFileExist':'Y'"), std::string::npos);
}

TEST_F(ScriptBridgeTest, OpenFileManagerUsesTheConfiguredPathTrimmedOrNothing) {
  // With no configured path and an empty argument, nothing is shown.
  ASSERT_EQ(bridge_.call("openFileManager", {""})->kind, BridgeReturn::kNothing);
  EXPECT_TRUE(platform_.shell.shownInFileManager().empty());

  context_.config.set("env.userPfxFilePath", "  /home/u/NOSK/user.pfx \n");
  // An empty argument falls back to the configured path, trimmed. An argument with text is used
  // trimmed. An argument of only blanks shows nothing.
  bridge_.call("openFileManager", {""});
  bridge_.call("openFileManager", {"\t/tmp/other.pfx "});
  bridge_.call("openFileManager", {"   "});
  EXPECT_EQ(platform_.shell.shownInFileManager(),
            (std::vector<std::string>{"/home/u/NOSK/user.pfx", "/tmp/other.pfx"}));
}

TEST_F(ScriptBridgeTest, RandomNumberIsBetweenZeroAndOneWithSixDecimals) {
  // The reply must be 0 or 1, a dot and exactly six digits, and the value must lie in [0, 1].
  static const std::regex kReply(R"(\{'errCode':'0','errMsg':'','rnd':'([01]\.\d{6})'\})");
  for (int i = 0; i < 50; ++i) {
    std::smatch match;
    const std::string reply = text("getRandom");
    ASSERT_TRUE(std::regex_match(reply, match, kReply)) << reply;
    const double value = std::stod(match[1]);
    EXPECT_GE(value, 0.0);
    EXPECT_LE(value, 1.0);
  }
}

// A German locale (decimal comma) made from the system's locale sources into a folder of
// the test's own, active for the whole process while it lives, as the window's toolkit
// makes the user's locale active.
class DecimalCommaLocale {
 public:
  // localedef builds de_DE.UTF-8 into the folder, and LOCPATH makes setlocale look there. If the
  // locale cannot be built, setlocale fails and active_ stays false.
  explicit DecimalCommaLocale(const std::string& folder) {
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' 2>/dev/null";
    if (std::system(command.c_str()) == -1) return;
    ::setenv("LOCPATH", folder.c_str(), 1);
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  // The C locale and LOCPATH are restored so later tests print numbers as before.
  ~DecimalCommaLocale() {
    std::setlocale(LC_ALL, "C");
    ::unsetenv("LOCPATH");
  }
  bool active() const { return active_; }

 private:
  bool active_ = false;
};

TEST_F(ScriptBridgeTest, RandomNumberIgnoresTheLocale) {
  DecimalCommaLocale locale(platform_.home.root());
  ASSERT_TRUE(locale.active()) << "localedef could not make de_DE.UTF-8 (package locales)";
  char probe[32];
  // The probe confirms that %f prints a comma, so the check below really runs under a decimal
  // comma.
  std::snprintf(probe, sizeof probe, "%f", 0.5);
  ASSERT_STREQ(probe, "0,500000");  // the locale is really in force
  // The reply must still use a dot while the comma locale is active.
  static const std::regex kReply(R"(\{'errCode':'0','errMsg':'','rnd':'[01]\.\d{6}'\})");
  for (int i = 0; i < 20; ++i) {
    const std::string reply = text("getRandom");
    EXPECT_TRUE(std::regex_match(reply, kReply)) << reply;
  }
}

TEST_F(ScriptBridgeTest, CloseAppAsksTheHostToClose) {
  // closeApp answers nothing and calls the host's callback exactly once.
  EXPECT_EQ(bridge_.call("closeApp", {})->kind, BridgeReturn::kNothing);
  EXPECT_EQ(closeRequests_, 1);
}

TEST_F(ScriptBridgeTest, LogoutAndTestAnswerWithoutAnOperation) {
  // Even without a session, doLogout answers the short value 1, and doTest answers nothing.
  auto logout = bridge_.call("doLogout", {"A123456789"});
  ASSERT_TRUE(logout.has_value());
  EXPECT_EQ(logout->kind, BridgeReturn::kShort);
  EXPECT_EQ(logout->number, 1);
  EXPECT_EQ(bridge_.call("doTest", {"A123456789"})->kind, BridgeReturn::kNothing);
}

// The certificate operations answer their own codes; a declined agreement reaches nothing.
TEST_F(ScriptBridgeTest, CertificateOperationsAnswerTheirCodes) {
  // Each refusal carries its own code in errMsg, and no progress is shown, so neither operation
  // started.
  EXPECT_EQ(text("crtNewCert", {"A123456789"}),
            "{'errCode':'59101','errMsg':'<59101>您不同意憑證申請約定條款, 無法為您申請憑證'}");
  EXPECT_EQ(text("replaceCert", {"A123456789"}),
            "{'errCode':'59201','errMsg':'<59201>您不同意憑證更新約定條款, 無法為您更新憑證'}");
  EXPECT_TRUE(platform_.ui.progressCalls().empty());
}

TEST(BridgeReplyTest, CertificateFieldsFollowInAscendingKeyOrderOnlyOnSuccess) {
  const ParamMap fields = {{"serial", "0A1B"}, {"cn", "A123456789-00-00"}};
  // Fields follow only when the code is 0, sorted by key: cn before serial. A nonzero code keeps
  // just errCode and errMsg, and an empty map adds nothing.
  EXPECT_EQ(certInfoReply(0, "", fields),
            "{'errCode':'0','errMsg':'','cn':'A123456789-00-00','serial':'0A1B'}");
  EXPECT_EQ(certInfoReply(54405, "<54405>x", fields), "{'errCode':'54405','errMsg':'<54405>x'}");
  EXPECT_EQ(certInfoReply(0, "", {}), "{'errCode':'0','errMsg':''}");
}

}  // namespace
}  // namespace valo
