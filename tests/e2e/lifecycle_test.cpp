// Whole lives of a certificate through the page's methods, against the simulator: apply,
// renew, download again, once with a PFX file and once with the certificate stores.
#include <gtest/gtest.h>

#include <memory>

#include "app/script_bridge.h"
#include "core/base64.h"
#include "ops/cert_query.h"
#include "ops/lifecycle_fixture.h"
#include "pki/cert_info.h"
#include "session/function_status.h"

namespace valo::test {
namespace {

constexpr char kSuccessReply[] = "{'errCode':'0','errMsg':''}";

class LifecycleE2eTest : public LifecycleTest {
 protected:
  void startLife(const std::string& primary, const std::string& secondary,
                 const std::string& readOrder) {
    ASSERT_NO_FATAL_FAILURE(startUser("10001"));
    useStores(primary, secondary);
    context().config.set("cert.readOrder", readOrder);
    context().config.set("env.read.primaryCertStore", readOrder);
    bridge_ = std::make_unique<ScriptBridge>(context(), [] {});
  }
  std::string call(const char* method) {
    std::optional<BridgeReply> reply = bridge_->call(method, {kUserId});
    EXPECT_TRUE(reply && reply->kind == BridgeReturn::kText) << method;
    return reply ? reply->text : "";
  }
  std::string status() {
    std::string message;
    FunctionStatus status;
    EXPECT_EQ(queryFnStatus(context(), kCn, message, status), 0);
    return status.fnStatus;
  }
  std::string activeSerial() { return postQryLastActiveCert(context(), kCn)["serial"]; }
  std::string serialOf(const std::string& pfxPath) {
    const auto contents = openPfx(pfxPath);
    EXPECT_TRUE(contents && contents->certificate) << pfxPath;
    return contents && contents->certificate ? serialText(contents->certificate.get()) : "";
  }
  bool keyMatches(const std::string& pfxPath) {
    const auto contents = openPfx(pfxPath);
    return contents && contents->certificate && contents->key &&
           X509_check_private_key(contents->certificate.get(), contents->key.get()) == 1;
  }

  std::unique_ptr<ScriptBridge> bridge_;
};

TEST_F(LifecycleE2eTest, PfxFileLife) {
  ASSERT_NO_FATAL_FAILURE(startLife("pfx", "ieCertStore", "pfx"));

  // Apply: a new key in a .p8 file, the issued chain in the PFX chosen.
  const std::string first = platform_.home.path("home/NOSK/first.pfx");
  platform_.ui.queueAgreementAnswer(true);
  answerSave(first);
  ASSERT_EQ(call("crtNewCert"), kSuccessReply);
  ASSERT_TRUE(keyMatches(first));
  EXPECT_EQ(sk_X509_num(openPfx(first)->others.get()), 2);
  EXPECT_EQ(keyFiles().size(), 1u);
  EXPECT_EQ(lastParameter("activeCert", "certPath"), first);
  EXPECT_EQ(activeSerial(), serialOf(first));
  EXPECT_EQ(status(), "01001");
  EXPECT_EQ(platform_.certStores.openSystemStore("MY")->certificates().size(), 1u);

  // Renew: signed with the key in the first PFX, saved beside it. Time passes between
  // the two applications (the key files are named by it).
  platform_.clock.advance(std::chrono::hours(24 * 300));
  const auto firstBytes = readFileBytes(first);
  const std::string second = platform_.home.path("home/NOSK/second.pfx");
  platform_.ui.queueAgreementAnswer(true);
  answerLoad();
  answerSave(second);
  ASSERT_EQ(call("replaceCert"), kSuccessReply);
  EXPECT_NE(posts("renewCert").back()["reply"].get<std::string>().find("<rtnCode>0</rtnCode>"),
            std::string::npos);
  ASSERT_TRUE(keyMatches(second));
  EXPECT_EQ(readFileBytes(first), firstBytes);
  EXPECT_EQ(keyFiles().size(), 2u);
  EXPECT_EQ(activeSerial(), serialOf(second));
  EXPECT_NE(serialOf(second), serialOf(first));

  // Download again: the renewed certificate, paired with the key the renewal left.
  const std::string third = platform_.home.path("home/NOSK/third.pfx");
  answerSave(third);
  ASSERT_EQ(call("dlCert"), kSuccessReply);
  ASSERT_TRUE(keyMatches(third));
  EXPECT_EQ(serialOf(third), serialOf(second));
  EXPECT_EQ(keyFiles().size(), 2u);
  EXPECT_EQ(context().config.get("env.userPfxFilePath"), third);
  EXPECT_EQ(platform_.ui.unusedAnswers(), 0u);
}

TEST_F(LifecycleE2eTest, CertificateStoreLife) {
  ASSERT_NO_FATAL_FAILURE(startLife("ieCertStore", "pfx", "ieCertStore"));
  auto my = [this] { return platform_.certStores.openSystemStore("MY")->certificates(); };

  // Apply: the key in a new container, the chain installed with the key linked.
  platform_.ui.queueAgreementAnswer(true);
  answerSave(platform_.home.path("backup1.pfx"));
  ASSERT_EQ(call("crtNewCert"), kSuccessReply);
  ASSERT_EQ(my().size(), 1u);
  ASSERT_TRUE(my()[0].keyProvider.has_value());
  EXPECT_TRUE(keyFiles().empty());
  EXPECT_EQ(platform_.certStores.openSystemStore("CA")->certificates().size(), 1u);
  EXPECT_EQ(platform_.certStores.openSystemStore("ROOT")->certificates().size(), 1u);
  EXPECT_EQ(lastParameter("activeCert", "certPath"), "");
  EXPECT_TRUE(keyMatches(platform_.home.path("backup1.pfx")));

  // Renew: the signature comes from MY, no dialog; the renewed certificate joins it.
  const size_t dialogsBefore = platform_.ui.dialogCalls().size();
  platform_.ui.queueAgreementAnswer(true);
  answerSave(platform_.home.path("backup2.pfx"));
  ASSERT_EQ(call("replaceCert"), kSuccessReply);
  EXPECT_EQ(platform_.ui.dialogCalls().size(), dialogsBefore + 1);  // the backup's save dialog
  ASSERT_EQ(my().size(), 2u);
  ASSERT_TRUE(my()[1].keyProvider.has_value());
  EXPECT_NE(my()[1].keyProvider->container, my()[0].keyProvider->container);
  ParamMap renewed;
  ASSERT_EQ(describeCertDer(my()[1].der, renewed), 0);
  EXPECT_EQ(activeSerial(), renewed["serial"]);
  // The backup holds the renewed certificate, not the older one of the same issuer.
  EXPECT_TRUE(keyMatches(platform_.home.path("backup2.pfx")));
  EXPECT_EQ(serialOf(platform_.home.path("backup2.pfx")), renewed["serial"]);

  // Download again: the same certificate, already there; nothing is added.
  answerSave(platform_.home.path("backup3.pfx"));
  ASSERT_EQ(call("dlCert"), kSuccessReply);
  EXPECT_EQ(my().size(), 2u);
  EXPECT_EQ(platform_.ui.unusedAnswers(), 0u);
}

}  // namespace
}  // namespace valo::test
