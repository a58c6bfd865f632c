// The certificate query methods of the bridge: page arguments in, reply texts out, against
// the simulator.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "app/script_bridge.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

// Each test calls startAnswering, which can be called more than once, so one test can try several
// replies. The bridge is always rebuilt on the newly started session's context().
class CertQueryBridgeTest : public SessionSimTest {
 protected:
  // Logged in; `qryCert` answers `replyXml`.
  void startAnswering(const std::string& replyXml) {
    // The old bridge is dropped before the session restarts, so it is never used across the
    // restart. A new one is built on the fresh context() afterwards.
    bridge_.reset();
    // The scenario sets what `qryCert` answers: the simulator replies with `replyXml` as given.
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(
        nlohmann::json({{"faults", {{"qryCert", {{"replyXml", replyXml}}}}}}).dump()));
    // The empty callback is the close request, which only closeApp would call.
    bridge_ = std::make_unique<ScriptBridge>(context(), [] {});
  }
  // Records a failure but returns an empty text when the call is rejected or answers another kind,
  // so the test can go on.
  std::string text(std::string_view method, const std::vector<std::string>& args) {
    std::optional<BridgeReply> reply = bridge_->call(method, args);
    EXPECT_TRUE(reply && reply->kind == BridgeReturn::kText) << method;
    return reply ? reply->text : "";
  }

  std::unique_ptr<ScriptBridge> bridge_;
};

TEST_F(CertQueryBridgeTest, ServerInfoFieldsInByteOrderEscapedForThePage) {
  ASSERT_NO_FATAL_FAILURE(startAnswering(
      "<r><rtnCode>0</rtnCode><rtnMsg>查詢成功</rtnMsg><serial>0A</serial><cn>O'Neil</cn>"
      "<actFlg>Y</actFlg><Zone>z</Zone></r>"));
  // Fields after errCode and errMsg come in byte order: 'Zone' (Z is 0x5A) precedes 'actFlg' (a is
  // 0x61). rtnCode and rtnMsg are not copied as fields. errMsg stays empty on success, and the
  // quote in O'Neil gets a backslash.
  const std::string expected =
      "{'errCode':'0','errMsg':'','Zone':'z','actFlg':'Y','cn':'O\\'Neil','serial':'0A'}";
  EXPECT_EQ(text("qrySvrCertInfo", {kUserId}), expected);
  EXPECT_EQ(text("qrySvrCertInfo", {kUserId}), expected);
  // Across the two queries `getCn` is posted once, while `qryCert` goes out for each call.
  EXPECT_EQ(posts("getCn").size(), 1u);
  EXPECT_EQ(posts("qryCert").size(), 2u);
}

TEST_F(CertQueryBridgeTest, ServerInfoCodes) {
  ASSERT_NO_FATAL_FAILURE(startAnswering("<r><rtnCode>0</rtnCode></r>"));
  EXPECT_EQ(text("qrySvrCertInfo", {kUserId}), "{'errCode':'0','errMsg':''}");

  // A nonzero rtnCode (9) becomes code 54405 with its message, and the cn field is dropped.
  ASSERT_NO_FATAL_FAILURE(startAnswering("<r><rtnCode>9</rtnCode><cn>x</cn></r>"));
  EXPECT_EQ(text("qrySvrCertInfo", {kUserId}),
            "{'errCode':'54405','errMsg':'<54405>查詢失敗, 伺服器端回應查詢錯誤'}");
}

TEST_F(CertQueryBridgeTest, ClientInfoWithoutAnActiveCertificate) {
  ASSERT_NO_FATAL_FAILURE(startAnswering("<r><rtnCode>0</rtnCode></r>"));
  // With no active certificate, both client queries answer errCode 1, each posts qryLastActiveCert
  // once, and no dialog is shown.
  EXPECT_EQ(text("qryClntCertInfo", {kUserId}), "{'errCode':'1','errMsg':''}");
  EXPECT_EQ(text("qryIECertInfo", {kUserId}), "{'errCode':'1','errMsg':''}");
  EXPECT_EQ(posts("qryLastActiveCert").size(), 2u);
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
}

}  // namespace
}  // namespace valo::test
