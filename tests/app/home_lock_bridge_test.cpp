// The page's calls that talk to the gateway against another VALO working in the same home:
// they wait for it, or fail without touching anything, and it waits for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "app/script_bridge.h"
#include "cli/cli_process.h"
#include "core/file_lock.h"
#include "platform/state_root.h"
#include "support/gateway_sim_process.h"
#include "support/test_platform.h"

namespace valo::test {
namespace {

namespace fs = std::filesystem;

constexpr char kUserId[] = "A123456789";
constexpr char kPassword[] = "demo1234";
constexpr char kLoggedIn[] =
    "{'errCode':'0','errMsg':'(登入成功)','phone':'0912345678','email':'demo@example.com'}";
constexpr char kFailed[] = "{'errCode':'1','errMsg':'<1>不明的錯誤'}";

// A scripted user who, on the first message box, does what the test says: the call that
// shows it is still running then.
class InterruptingUi : public platform::ScriptedUi {
 public:
  std::function<void()> whileShowing;

  using Ui::messageBox;
  platform::MessageResult messageBox(const std::string& text, platform::MessageButtons buttons,
                                     const std::string& caption) override {
    if (whileShowing) std::exchange(whileShowing, nullptr)();
    return ScriptedUi::messageBox(text, buttons, caption);
  }
};

class HomeLockBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.ready()) << sim_.error();
    context_ = std::make_unique<Context>(
        platform::Services{platform_.environment, platform_.registry, platform_.shell,
                           platform_.clock, ui_, platform_.certStores},
        sim_.endpoint());
    bridge_ = std::make_unique<ScriptBridge>(*context_, [] {});
  }
  void TearDown() override {
    bridge_.reset();
    EXPECT_EQ(sim_.stop(), 0) << sim_.log();
  }

  std::string home() const { return platform_.home.valoHome(); }
  // The lock as another process takes it: through a second open file description.
  std::optional<FileLock> lockFromElsewhere() const {
    return FileLock::acquireWithin(home() + "/.lock", std::chrono::milliseconds(0));
  }
  std::set<std::string> filesInHome() const {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home())) {
      files.insert(entry.path().string());
    }
    return files;
  }

  TestPlatform platform_;
  InterruptingUi ui_;
  GatewaySimProcess sim_;
  std::unique_ptr<Context> context_;
  std::unique_ptr<ScriptBridge> bridge_;
};

TEST_F(HomeLockBridgeTest, AGatewayCallWhileAnotherValoWorksFailsAndTouchesNothing) {
  std::optional<FileLock> other = lockFromElsewhere();
  ASSERT_TRUE(other);
  const std::set<std::string> before = filesInHome();

  std::optional<BridgeReply> login = bridge_->call("doLogin", {kUserId, kPassword});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->kind, BridgeReturn::kText);
  EXPECT_EQ(login->text, kFailed);
  ASSERT_EQ(ui_.messageTexts().size(), 1u);
  const std::string shown = ui_.messageTexts()[0];
  EXPECT_NE(shown.find("另一個 VALO"), std::string::npos) << shown;
  EXPECT_NE(shown.find(home()), std::string::npos) << shown;
  EXPECT_NE(shown.find("完成後再試一次"), std::string::npos) << shown;

  std::optional<BridgeReply> logout = bridge_->call("doLogout", {kUserId});
  ASSERT_TRUE(logout);
  EXPECT_EQ(logout->kind, BridgeReturn::kShort);
  EXPECT_EQ(logout->number, 1);
  EXPECT_EQ(ui_.messageTexts().size(), 2u);

  // The keep-alive follows a click the user made for something else: it gives up quietly.
  std::optional<BridgeReply> alive = bridge_->call("iAmAlive", {});
  ASSERT_TRUE(alive);
  EXPECT_EQ(alive->kind, BridgeReturn::kNothing);
  EXPECT_EQ(ui_.messageTexts().size(), 2u);

  EXPECT_TRUE(sim_.journal().empty()) << sim_.journal()[0]["action"];
  EXPECT_EQ(filesInHome(), before);
  EXPECT_TRUE(context_->sessionKey.empty());

  // Local calls go on as ever (reading a setting may fetch the configuration the first time:
  // no session, no one-time code, nothing another VALO could lose).
  std::optional<BridgeReply> version = bridge_->call("getClientVersion", {});
  ASSERT_TRUE(version);
  EXPECT_NE(version->text.find("'errCode':'0'"), std::string::npos) << version->text;
  EXPECT_NE(bridge_->call("isDepCertAuto", {})->text.find("'errCode':'0'"), std::string::npos);
  EXPECT_EQ(ui_.messageTexts().size(), 2u);

  // Once the other one is done, the same call works.
  other.reset();
  login = bridge_->call("doLogin", {kUserId, kPassword});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->text, kLoggedIn);
  EXPECT_EQ(sim_.journalOf("doLogin").size(), 1u);
}

TEST_F(HomeLockBridgeTest, ALockFileThatCannotBeOpenedIsNamedNotBlamedOnAnotherValo) {
  // A folder where the lock file goes: no one, root included, opens it for writing.
  fs::create_directories(home() + "/.lock");

  std::optional<BridgeReply> login = bridge_->call("doLogin", {kUserId, kPassword});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->text, kFailed);
  ASSERT_EQ(ui_.messageTexts().size(), 1u);
  const std::string shown = ui_.messageTexts()[0];
  EXPECT_NE(shown.find("cannot open the lock file " + home() + "/.lock: "), std::string::npos)
      << shown;
  EXPECT_EQ(shown.find("另一個 VALO"), std::string::npos) << shown;
  EXPECT_TRUE(sim_.journal().empty()) << sim_.journal()[0]["action"];
}

TEST_F(HomeLockBridgeTest, TheTerminalWaitsForAGatewayCallOfTheWindowAndSaysWhy) {
  std::optional<CliRun> during;
  std::optional<FileLock> takenDuring;
  // The login asks whether to install the security component once the session is open.
  ui_.whileShowing = [&] {
    takenDuring = lockFromElsewhere();
    during =
        runCli(platform_.home.tmp(), {"status", "--id", kUserId}, std::string(kPassword) + "\n");
  };
  std::optional<BridgeReply> login = bridge_->call("doLogin", {kUserId, kPassword});
  ASSERT_TRUE(login);
  EXPECT_EQ(login->text, kLoggedIn);

  ASSERT_TRUE(during) << "the login showed no message box";
  EXPECT_FALSE(takenDuring);
  EXPECT_EQ(during->status, 1) << during->err;
  EXPECT_NE(during->err.find("another VALO is working in this home (" + home() + ")"),
            std::string::npos)
      << during->err;
  // The terminal reached nothing: the only login is the window's.
  EXPECT_EQ(sim_.journalOf("doLogin").size(), 1u);
  EXPECT_TRUE(sim_.journalOf("getFnStatus").empty());

  // The call let go when it returned.
  EXPECT_TRUE(lockFromElsewhere());
}

// Every method that sends something to the gateway holds the lock; the local ones never
// make the user wait for another program.
TEST(BridgeLockingTest, EveryGatewayMethodHoldsTheHomeLock) {
  const std::set<std::string> gateway = {
      "iAmAlive",    "doLogin",    "doLogout",       "getFnStatus",     "crtNewCert",
      "replaceCert", "dlCert",     "qrySvrCertInfo", "qryClntCertInfo", "qryIECertInfo",
      "bakUserCert", "deployCert", "sendOtp",        "validateOtp"};
  for (const BridgeMethod& method : bridgeMethods()) {
    SCOPED_TRACE(method.name);
    EXPECT_EQ(method.locking != BridgeLocking::kNone, gateway.count(method.name) == 1);
  }
}

}  // namespace
}  // namespace valo::test
