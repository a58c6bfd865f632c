// The configuration store filled from the simulator's getSysCfg and the test's own home.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "session/context.h"
#include "support/gateway_sim_process.h"
#include "support/test_platform.h"

namespace valo::test {
namespace {

// The registry key in which the desktop tests set or remove the Desktop value.
constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Fixture that starts a simulator whose getSysCfg reply holds a given object, plus a context on
// the test platform. The config loads on its first get.
class SysConfigLoadTest : public ::testing::Test {
 protected:
  // A simulator whose getSysCfg reply holds `sysConfig` (JSON object, in this order).
  void start(const std::string& sysConfig, const std::string& faults = "{}") {
    // The sysConfig and faults arguments are spliced in as raw JSON text, so each must be valid
    // JSON.
    sim_ = std::make_unique<GatewaySimProcess>(R"({"sysConfig": )" + sysConfig + R"(, "faults": )" +
                                               faults + "}");
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    context_ = std::make_unique<Context>(platform_.services(), sim_->endpoint());
  }
  // Used between cases of one test and by TearDown. A simulator that never became ready is not
  // stopped.
  void stopSim() {
    if (sim_ && sim_->ready()) {
      EXPECT_EQ(sim_->stop(), 0) << sim_->log();
    }
  }
  void TearDown() override { stopSim(); }

  SysConfig& config() { return context_->config; }
  std::string home() const { return platform_.home.home(); }
  size_t sysCfgPosts() const { return sim_->journalOf("getSysCfg").size(); }

  TestPlatform platform_;
  std::unique_ptr<GatewaySimProcess> sim_;
  std::unique_ptr<Context> context_;
};

TEST_F(SysConfigLoadTest, FirstGetLoadsGatewayValuesAndDerivesTheRest) {
  // The reply holds templated values, ${httpBase} and the #userHome# and #userId# placeholders,
  // which the loader expands.
  ASSERT_NO_FATAL_FAILURE(start(R"({
      "version": "1.3", "userId": "U7", "app.dlUrl": "${httpBase}/download/app",
      "default.pfxFilePath": "#userHome#/NOSK", "default.pfxFileName": "#userId#.pfx",
      "cert.expType": "pfx,ieCertStore", "cert.readOrder": "ieCertStore",
      "pfx.pwd.prompt": "請輸入密碼"})"));

  EXPECT_EQ(config().get("version"), "1.3");
  EXPECT_EQ(config().appDownloadUrl(), sim_->httpBase() + "/download/app");
  EXPECT_EQ(config().pfxPasswordPrompt(), "請輸入密碼");
  // Entries the loader adds besides the gateway's: empty user fields, home-based env paths, the
  // client version copied from version, and store keys split from the two lists. U7.pfx comes from
  // the userId in the reply.
  const ParamMap expectedDerived = {
      {"userIdno", ""},
      {"userAccount", ""},
      {"cn", ""},
      {"env.userHome", home()},
      {"env.localAppDataPath", platform_.home.path("data")},
      {"env.userDeskTop", home() + "/Desktop"},
      {"env.userPfxFilePath", home() + "/NOSK/U7.pfx"},
      {"env.userPfxFilePwd", ""},
      {"env.userPrivateKeyFolder", home() + "/NOSK"},
      {"env.clientVersion", "1.3"},
      {"env.write.primaryCertStore", "pfx"},
      {"env.write.secondaryCertStore", "ieCertStore"},
      {"env.read.primaryCertStore", "ieCertStore"},
      {"env.read.secondaryCertStore", ""},
  };
  for (const auto& [key, value] : expectedDerived) {
    ASSERT_TRUE(config().entries().contains(key)) << key;
    EXPECT_EQ(config().entries().at(key), value) << key;
  }
  // The reply's rtnCode and rtnMsg are not copied into the store.
  EXPECT_FALSE(config().entries().contains("rtnCode"));
  EXPECT_FALSE(config().entries().contains("rtnMsg"));

  // Loaded once, through the RSA envelope, with the client version only.
  EXPECT_EQ(config().get("no.such.key"), "");
  // get on a missing key answers "" without adding the key.
  EXPECT_FALSE(config().entries().contains("no.such.key"));
  auto posts = sim_->journalOf("getSysCfg");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0]["envelope"], "rsa");
  EXPECT_EQ(posts[0]["params"][0]["name"], "version");
  EXPECT_EQ(posts[0]["params"][0]["plain"], "1.3");
  EXPECT_EQ(posts[0]["violations"], nlohmann::json::array());
}

TEST_F(SysConfigLoadTest, StoreKeysComeFromTheStoreLists) {
  struct Case {
    const char* list;  // nullptr: not sent
    const char* primary;
    const char* secondary;
  };
  // A list gives primary and secondary from its first two items, and a trailing comma leaves the
  // secondary empty. An unknown name (PFX in capitals), a three-item list with a repeated name, or
  // no list at all leaves both empty.
  const Case cases[] = {
      {"pfx,ieCertStore", "pfx", "ieCertStore"},
      {"ieCertStore", "ieCertStore", ""},
      {"PFX", "", ""},
      {"pfx,ieCertStore,pfx", "", ""},
      {"pfx,", "pfx", ""},
      {nullptr, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list ? c.list : "(absent)");
    // The same list goes into both cert.expType and cert.readOrder, so the write keys and read
    // keys are checked against one case.
    std::string lists = c.list ? std::string(R"("cert.expType": ")") + c.list +
                                     R"(", "cert.readOrder": ")" + c.list + R"(", )"
                               : std::string();
    ASSERT_NO_FATAL_FAILURE(start("{" + lists + R"("version": "1.3"})"));
    EXPECT_EQ(config().get("env.write.primaryCertStore"), c.primary);
    EXPECT_EQ(config().get("env.write.secondaryCertStore"), c.secondary);
    EXPECT_EQ(config().get("env.read.primaryCertStore"), c.primary);
    EXPECT_EQ(config().get("env.read.secondaryCertStore"), c.secondary);
    // Reading the lists leaves them in the store, empty when the gateway sent none.
    EXPECT_TRUE(config().entries().contains("cert.expType"));
    EXPECT_TRUE(config().entries().contains("cert.readOrder"));
    // Checks the exit code of this case's simulator before the next start replaces it.
    stopSim();
  }
}

TEST_F(SysConfigLoadTest, PfxPathTemplates) {
  struct Case {
    const char* folder;
    const char* file;
    std::string expected;
  };
  const Case cases[] = {
      // No userId in the reply: the file name is the bare extension.
      {"#userHome#/certs", "#userId#.pfx", home() + "/certs/.pfx"},
      {"#desktop#/", "#cn#a.pfx", home() + "/Desktop/a.pfx"},
      // An empty folder would put the file at the root, outside the home folder: the
      // default under NOSK instead.
      {"", "x.pfx", home() + "/NOSK/.pfx"},
      // The Windows form a real gateway sends: backslashes separate, with or without a
      // trailing one, in the folder and in the file name.
      {R"(#userHome#\\NOSK)", "#userId#.pfx", home() + "/NOSK/.pfx"},
      {R"(#userHome#\\NOSK\\)", R"(sub\\#cn#x.pfx)", home() + "/NOSK/sub/x.pfx"},
      {R"(#desktop#\\)", "a.pfx", home() + "/Desktop/a.pfx"},
      // Windows places that mean nothing here are taken inside the home folder.
      {R"(C:\\NOSK)", "a.pfx", home() + "/NOSK/a.pfx"},
      {R"(%APPDATA%\\NOSK)", "a.pfx", home() + "/%APPDATA%/NOSK/a.pfx"},
      {"~/certs", "a.pfx", home() + "/certs/a.pfx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ASSERT_NO_FATAL_FAILURE(start(std::string(R"({"default.pfxFilePath": ")") + c.folder +
                                  R"(", "default.pfxFileName": ")" + c.file + R"("})"));
    // Backslashes become slashes and a separator at a join is not doubled: a folder ending in a
    // backslash plus a file name starting with sub and a backslash gives home/NOSK/sub/x.pfx.
    EXPECT_EQ(config().userPfxFilePath(), c.expected);
    stopSim();
  }
}

// Without a scenario the simulator answers with its demo configuration, whose pfx folder uses a
// backslash.
TEST_F(SysConfigLoadTest, TheDemoGatewaySendsTheWindowsFormOfARealOne) {
  sim_ = std::make_unique<GatewaySimProcess>();
  ASSERT_TRUE(sim_->ready()) << sim_->error();
  context_ = std::make_unique<Context>(platform_.services(), sim_->endpoint());
  EXPECT_EQ(config().get("default.pfxFilePath"), "#userHome#\\NOSK");
  // The cn is not known yet when the path is made.
  EXPECT_EQ(config().userPfxFilePath(), home() + "/NOSK/.pfx");
}

TEST_F(SysConfigLoadTest, DesktopFromTheUnexpandedRegistryValue) {
  // The Desktop value is stored unexpanded; %USERPROFILE% is replaced by the home and the
  // backslash by a slash.
  platform_.registry.setValue(platform::RegistryRoot::kCurrentUser, kShellFolders, "Desktop",
                              platform::RegistryValue::ExpandString("%USERPROFILE%\\桌面"));
  ASSERT_NO_FATAL_FAILURE(start(R"({"version": "1.3"})"));
  EXPECT_EQ(config().get("env.userDeskTop"), home() + "/桌面");
}

TEST_F(SysConfigLoadTest, DesktopIsTheHomeWithoutARegistryValue) {
  // The first look seeds the value; removing it leaves the key without one.
  platform_.registry.queryValue(platform::RegistryRoot::kCurrentUser, kShellFolders, "Desktop");
  platform_.registry.deleteValue(platform::RegistryRoot::kCurrentUser, kShellFolders, "Desktop");
  ASSERT_NO_FATAL_FAILURE(start(R"({"version": "1.3"})"));
  // Without a value the desktop is the home itself, not home/Desktop.
  EXPECT_EQ(config().get("env.userDeskTop"), home());
}

TEST_F(SysConfigLoadTest, GatewayErrorLeavesTheStoreEmptyAndTheNextGetAsksAgain) {
  // A one-time rtnCode 1. The first get finds the store empty and unloaded, the second posts again
  // and gets 1.3, and no message was shown for the failure.
  ASSERT_NO_FATAL_FAILURE(start(R"({"version": "1.3"})", R"({"getSysCfg": {"rtnCode": "1",
                                                                             "times": 1}})"));
  EXPECT_EQ(config().get("version"), "");
  EXPECT_FALSE(config().isLoaded());
  EXPECT_EQ(sysCfgPosts(), 1u);
  EXPECT_EQ(config().get("version"), "1.3");
  EXPECT_EQ(sysCfgPosts(), 2u);
  EXPECT_TRUE(platform_.ui.messageTexts().empty());
}

TEST_F(SysConfigLoadTest, UnreadableReplyLeavesTheStoreEmpty) {
  ASSERT_NO_FATAL_FAILURE(start(R"({"version": "1.3"})", R"({"getSysCfg": {"notXml": true}})"));
  EXPECT_EQ(config().get("version"), "");
  // Each get posts again while the store stays empty, hence two posts for two gets.
  EXPECT_EQ(config().get("version"), "");
  EXPECT_FALSE(config().isLoaded());
  EXPECT_EQ(sysCfgPosts(), 2u);
}

TEST_F(SysConfigLoadTest, ElementWithChildrenIsStoredEmpty) {
  ASSERT_NO_FATAL_FAILURE(
      start(R"({"depCert": {"mode": "1", "targetUrl": "x"}, "version": "1.3", "empty": null})"));
  EXPECT_EQ(config().get("version"), "1.3");
  ASSERT_TRUE(config().entries().contains("depCert"));
  EXPECT_EQ(config().entries().at("depCert"), "");
  EXPECT_EQ(config().entries().at("empty"), "");
  EXPECT_FALSE(config().entries().contains("mode"));
}

}  // namespace
}  // namespace valo::test
