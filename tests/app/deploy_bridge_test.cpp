// The deployment methods of the bridge: the two questions the page asks and the deployment
// itself, with its reply text.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "app/script_bridge.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

class DeployBridgeTest : public SessionSimTest {
 protected:
  void startBridge(const std::string& scenario = "{}") {
    bridge_.reset();
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(scenario));
    bridge_ = std::make_unique<ScriptBridge>(context(), [] {});
  }
  std::string text(std::string_view method, const std::vector<std::string>& args) {
    std::optional<BridgeReply> reply = bridge_->call(method, args);
    EXPECT_TRUE(reply && reply->kind == BridgeReturn::kText) << method;
    return reply ? reply->text : "";
  }

  std::unique_ptr<ScriptBridge> bridge_;
};

TEST_F(DeployBridgeTest, AutomaticDeploymentOnlyForAnExactY) {
  ASSERT_NO_FATAL_FAILURE(startBridge());
  context().config.set("depCert.autoDeploy", "Y");
  EXPECT_EQ(text("isDepCertAuto", {}), "{'errCode':'0','errMsg':'','autoDepCert':'Y'}");
  context().config.set("depCert.autoDeploy", "y");
  EXPECT_EQ(text("isDepCertAuto", {}), "{'errCode':'0','errMsg':'','autoDepCert':'N'}");
}

TEST_F(DeployBridgeTest, ABrowserRegisteredCountsAsDeployable) {
  ASSERT_NO_FATAL_FAILURE(startBridge());
  // Edge needs no version: its registration alone makes it a browser to deploy to.
  platform_.registry.setValue(
      platform::RegistryRoot::kLocalMachine,
      "SOFTWARE\\Clients\\StartMenuInternet\\Microsoft Edge\\shell\\open\\command", "",
      platform::RegistryValue::String("\"/opt/edge/msedge\""));
  EXPECT_EQ(text("isClientDepCertAble", {}), "{'errCode':'0','errMsg':'','depCertAble':'Y'}");
}

TEST_F(DeployBridgeTest, DeploymentReplyCarriesTheCodeAndItsText) {
  // The demo user has no certificate the gateway calls last active.
  ASSERT_NO_FATAL_FAILURE(startBridge());
  EXPECT_EQ(text("deployCert", {kUserId}),
            "{'errCode':'54603','errMsg':'<54603>取得最新一張憑證資訊失敗'}");
  EXPECT_EQ(posts("qryLastActiveCert").size(), 1u);
}

}  // namespace
}  // namespace valo::test
