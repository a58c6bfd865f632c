// The import, backup and password-change methods of the bridge: their reply texts,
// against the simulator.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "app/script_bridge.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

// Fixture whose SetUp logs in before any test body runs, so every bridge call below goes out with
// a session already open.
class UserCertBridgeTest : public SessionSimTest {
 protected:
  void SetUp() override {
    // The demo user, of whom the gateway knows no certificate.
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(nlohmann::json({{"users",
                                                           {{{"id", kUserId},
                                                             {"password", kPassword},
                                                             {"cn", kCn},
                                                             {"fnStatus", "30001"},
                                                             {"certs", nlohmann::json::array()}}}}})
                                              .dump()));
    // Changed before the bridge is constructed, so the bridge is created over the configuration as
    // the test wants it.
    context().config.set("env.userPfxFilePath", "");
    bridge_ = std::make_unique<ScriptBridge>(context(), [] {});
  }
  // Wraps the single argument in a one-element list; a missing or non-text reply fails the
  // expectation, names the method, and yields an empty string so later comparisons fail instead of
  // crashing.
  std::string text(std::string_view method, const std::string& arg) {
    std::optional<BridgeReply> reply = bridge_->call(method, {arg});
    EXPECT_TRUE(reply && reply->kind == BridgeReturn::kText) << method;
    return reply ? reply->text : "";
  }

  std::unique_ptr<ScriptBridge> bridge_;
};

TEST_F(UserCertBridgeTest, RepliesCarryTheOperationsCodesAndMessages) {
  EXPECT_EQ(text("bakUserCert", kUserId),
            "{'errCode':'54603','errMsg':'<54603>取得最新一張憑證資訊失敗'}");
  // The dialogs are cancelled (nothing scripted).
  EXPECT_EQ(text("impUserCert", kUserId),
            "{'errCode':'53401','errMsg':'<53401>使用者按下「取消」鍵或關閉視窗'}");
  EXPECT_EQ(text("changePfxPwd", kUserId),
            "{'errCode':'54801','errMsg':'<54801>使用者按下「取消」鍵或關閉視窗'}");
  // Two dialogs across the three calls, and a single certificate query posted to the gateway; the
  // ASSERT guards the indexing below.
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 2u);
  EXPECT_EQ(platform_.ui.dialogCalls()[0].title, "憑證檔儲存資訊");
  EXPECT_EQ(platform_.ui.dialogCalls()[1].title, "憑證檔密碼變更");
  EXPECT_EQ(posts("qryCert").size(), 1u);
}

}  // namespace
}  // namespace valo::test
