// Renewing the current certificate against the simulator: the identity signature from
// the PFX file or the store, the reply's checks, both stores and the progress window.
#include <gtest/gtest.h>

#include "core/result_codes.h"
#include "ops/cert_renewal.h"
#include "ops/lifecycle_fixture.h"
#include "ops/sim_certs.h"
#include "pki/cert_info.h"
#include "pki/key_request.h"
#include "pki/pfx_file.h"
#include "support/test_certs.h"

namespace valo::test {
namespace {

constexpr char kTitle[] = "憑證更新";

class CertRenewalTest : public LifecycleTest {
 protected:
  // The user's current certificate, known to the simulator with its DER so the signature
  // can be checked against it.
  void startWithCurrent(const std::string& fnStatus, const std::string& readOrder,
                        nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json cert = current_.json;
    cert["_der"] = base64Encode(current_.der);
    // The issuer as the gateway names it, in the order a PFX file's issuer is described.
    cert["issuer"] = "CN=Test CA, OU=Unit, O=Test Org, C=TW";
    ASSERT_NO_FATAL_FAILURE(startUser(fnStatus, nlohmann::json::array({cert}), std::move(extra)));
    context().config.set("cert.readOrder", readOrder);
    context().config.set("env.read.primaryCertStore", "pfx");
    useStores("pfx", "");
  }
  // The current certificate as a PFX file, the configured one.
  std::string writeCurrentPfx() {
    const std::string path = platform_.home.path("old.pfx");
    EXPECT_EQ(writePfxFile(base64Encode(current_.der), current_.keyPem, path, kPfxPassword), 0);
    context().config.set("env.userPfxFilePath", path);
    return path;
  }
  void installCurrentInMy() {
    ASSERT_EQ(platform_.certStores.openSystemStore("MY")->addNewer(
                  {current_.der, std::nullopt, "", current_.keyPem}),
              platform::AddOutcome::kAdded);
  }
  // The signature posted with the last renewCert, checked as the gateway would.
  SignedDataCheck postedSignature() {
    const std::vector<uint8_t> der = base64DecodeAll(lastParameter("renewCert", "sign"));
    return checkSignedData(std::string(der.begin(), der.end()));
  }

  SimCert current_ = simCertFor(kCn, "41", "Y", 5);
};

TEST_F(CertRenewalTest, FreshRenewalIntoAPfxFileSignsWithTheOldOne) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "pfx"));
  const std::string oldPath = writeCurrentPfx();
  const auto oldBytes = readFileBytes(oldPath);
  answerLoad();
  const std::string newPath = platform_.home.path("renewed.pfx");
  answerSave(newPath);
  platform_.ui.queueAgreementAnswer(true);
  std::string message = "stale";
  ASSERT_EQ(renewUserCert(context(), kCn, message), 0) << message;
  EXPECT_EQ(message, "");

  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{"1/0 開始憑證更新 ...", "2/6 開始憑證更新 ...",
                                      "3/6 產生憑證請求資訊 ...", "4/6 執行身分確認簽章程序 ...",
                                      "5/6 送出憑證更新資訊並等待回覆 ...", "6/6 儲存憑證檔 ...",
                                      "7/6 回報憑證安裝狀態 ...", "-1/6 憑證更新完成"}));
  // The load dialog started at the old file, the save dialog offered it as the default.
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 2u);
  EXPECT_EQ(platform_.ui.dialogCalls()[0].initialValues.at("path"), oldPath);
  EXPECT_EQ(platform_.ui.dialogCalls()[1].initialValues.at("path"), oldPath);

  // SHA-1 over exactly the request text, by the old certificate, which it carries.
  EXPECT_EQ(lastParameter("renewCert", "hexSerial"), "41");
  const std::string csr = lastParameter("renewCert", "csr");
  ASSERT_FALSE(csr.empty());
  const SignedDataCheck sign = postedSignature();
  EXPECT_TRUE(sign.verified);
  EXPECT_EQ(sign.content, csr);
  EXPECT_EQ(sign.digest, "SHA1");
  EXPECT_EQ(sign.certificates, 1);

  // The renewed PFX is new; the old file is untouched.
  EXPECT_EQ(readFileBytes(oldPath), oldBytes);
  const auto renewed = openPfx(newPath);
  ASSERT_TRUE(renewed.has_value());
  ASSERT_NE(renewed->certificate, nullptr);
  EXPECT_EQ(X509_check_private_key(renewed->certificate.get(), renewed->key.get()), 1);
  EXPECT_NE(serialText(renewed->certificate.get()), "41");
  EXPECT_EQ(lastParameter("activeCert", "certPath"), newPath);
}

// The import into the store after the save is shown with its own text.
TEST_F(CertRenewalTest, SecondaryImportAfterThePfxIsSaved) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "pfx"));
  useStores("pfx", "ieCertStore");
  writeCurrentPfx();
  answerLoad();
  answerSave(platform_.home.path("renewed.pfx"));
  std::string message = "stale";
  ASSERT_EQ(renewUserCertToPfx(context(), kCn, message), 0) << message;
  EXPECT_EQ(message, "");
  const auto steps = progressSteps(kTitle);
  ASSERT_EQ(steps.size(), 9u);
  EXPECT_EQ(steps[7], "8/6 正在匯入憑證 ....");
  EXPECT_EQ(steps[8], "-1/6 憑證更新完成");
}

// "2" continues a renewal whose request the gateway has: nothing to make or sign.
TEST_F(CertRenewalTest, ContinuedRenewalSendsNoRequestAndNoSignature) {
  const std::string earlierFolder = platform_.home.path("earlier");
  const KeyRequest earlier =
      createP8KeyRequest(platform_.ui, platform_.clock, kCn, 2048, earlierFolder);
  ASSERT_EQ(earlier.code, 0);
  ASSERT_NO_FATAL_FAILURE(
      startWithCurrent("02001", "pfx", {{"user", {{"lastCsr", earlier.request}}}}));
  std::filesystem::create_directories(keyFolder());
  for (const auto& entry : std::filesystem::directory_iterator(earlierFolder)) {
    std::filesystem::copy_file(entry.path(), keyFolder() + "/" + entry.path().filename().string());
  }
  answerSave(platform_.home.path("renewed.pfx"));
  std::string message;
  ASSERT_EQ(renewUserCertToPfx(context(), kCn, message), 0) << message;
  EXPECT_EQ(lastParameter("renewCert", "csr"), "");
  EXPECT_EQ(lastParameter("renewCert", "sign"), "");
  EXPECT_EQ(lastParameter("renewCert", "hexSerial"), "41");
  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{"1/0 開始憑證更新 ...", "2/5 開始憑證更新 ...",
                                      "3/5 送出憑證更新資訊並等待回覆 ...", "4/5 儲存憑證檔 ...",
                                      "5/5 回報憑證安裝狀態 ...", "-1/5 憑證更新完成"}));
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 1u);  // only the save dialog
}

TEST_F(CertRenewalTest, StoreFirstInTheReadOrderSignsWithoutADialog) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "ieCertStore,pfx"));
  ASSERT_NO_FATAL_FAILURE(installCurrentInMy());
  useStores("ieCertStore", "");
  std::string message;
  ASSERT_EQ(renewUserCertToStore(context(), kCn, message), 0) << message;
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
  EXPECT_TRUE(postedSignature().verified);
  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{"1/0 開始憑證更新 ...", "2/7 開始憑證更新 ...",
                                      "3/7 準備載入將屆期憑證 ...", "4/7 產生憑證請求資訊 ...",
                                      "5/7 產生簽章值 ...", "6/7 送出憑證更新資訊並等待回覆 ...",
                                      "7/7 正在將憑證匯入瀏覽器憑證儲存區 ...",
                                      "8/7 回報憑證安裝狀態 ...", "-1/7 憑證更新完成"}));
  // The old certificate stays beside the renewed one, which has its own key.
  const auto my = platform_.certStores.openSystemStore("MY")->certificates();
  ASSERT_EQ(my.size(), 2u);
  EXPECT_TRUE(my[1].keyProvider.has_value());
  EXPECT_EQ(lastParameter("activeCert", "certPath"), "");
}

// Not in MY: the PFX file comes next in the read order.
TEST_F(CertRenewalTest, StoreWithoutTheCertificateFallsBackToThePfx) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "ieCertStore,pfx"));
  writeCurrentPfx();
  answerLoad();
  answerSave(platform_.home.path("renewed.pfx"));
  std::string message;
  ASSERT_EQ(renewUserCertToPfx(context(), kCn, message), 0) << message;
  EXPECT_EQ(platform_.ui.dialogCalls().size(), 2u);
  EXPECT_TRUE(postedSignature().verified);
}

// A cancelled PFX load ends the renewal, though the store would have signed.
TEST_F(CertRenewalTest, CancellingThePfxLoadEndsTheRenewal) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "pfx,ieCertStore"));
  ASSERT_NO_FATAL_FAILURE(installCurrentInMy());
  writeCurrentPfx();
  std::string message;
  EXPECT_EQ(renewUserCertToPfx(context(), kCn, message), code::kUserCancelled);
  EXPECT_EQ(message, formatErrorMessage(code::kUserCancelled));
  EXPECT_TRUE(posts("renewCert").empty());
  EXPECT_EQ(progressSteps(kTitle).back(), "-1/6 憑證更新失敗");
}

TEST_F(CertRenewalTest, SignatureWithNoUsableStore) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "elsewhere,,"));
  std::string path;
  std::string password;
  std::string sign = "stale";
  EXPECT_EQ(signWithCurrentCert(context(), "csr", "CN=Test CA, OU=Unit, O=Test Org, C=TW", "41",
                                path, password, sign),
            1);
  EXPECT_EQ(sign, "");
}

TEST_F(CertRenewalTest, RefusalsBeforeTheRequest) {
  struct Case {
    const char* status;
    const char* primary;
    const char* cn;
    bool withCurrent;
    int expected;
  };
  const std::vector<Case> cases = {
      {"00001", "pfx", kCn, true, 54303},
      {"00001", "ieCertStore", kCn, true, 55003},
      // No status at all: the gateway has not said a renewal may go on.
      {"", "pfx", kCn, true, 54303},
      {"", "ieCertStore", kCn, true, 55003},
      {"01001", "pfx", "", true, 54301},
      {"01001", "ieCertStore", "", true, 55001},
      {"01001", "pfx", kCn, false, 54035},
      {"01001", "ieCertStore", kCn, false, 55005},
      // The store variant needs the old certificate in MY.
      {"01001", "ieCertStore", kCn, true, code::kNoMatchingCert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.primary) + " status \"" + c.status + "\" cn \"" + c.cn + "\"");
    platform_.ui = platform::ScriptedUi();
    if (c.withCurrent) {
      ASSERT_NO_FATAL_FAILURE(startWithCurrent(c.status, "pfx"));
    } else {
      ASSERT_NO_FATAL_FAILURE(startUser(c.status));
    }
    useStores(c.primary, "");
    platform_.ui.queueAgreementAnswer(true);
    std::string message;
    EXPECT_EQ(renewUserCert(context(), c.cn, message), c.expected);
    EXPECT_EQ(message, formatErrorMessage(c.expected));
    EXPECT_TRUE(posts("renewCert").empty());
    EXPECT_TRUE(keyFiles().empty());
    EXPECT_TRUE(platform_.ui.dialogCalls().empty());
    const auto steps = progressSteps(kTitle);
    ASSERT_FALSE(steps.empty());
    EXPECT_TRUE(steps.back().starts_with("-1/") && steps.back().ends_with(" 憑證更新失敗"))
        << steps.back();
  }

  platform_.ui = platform::ScriptedUi();
  std::string message;
  EXPECT_EQ(renewUserCert(context(), kCn, message), 59201);  // the agreement is declined
  EXPECT_EQ(message, "<59201>您不同意憑證更新約定條款, 無法為您更新憑證");
  EXPECT_TRUE(platform_.ui.progressCalls().empty());
}

TEST_F(CertRenewalTest, ReplyChecks) {
  const std::string cert = "<cert>TUlJQg==</cert>";
  const std::string id = "<certInfo><certId>9</certId></certInfo>";
  struct Case {
    std::string fault;
    int expected;
  };
  const std::vector<Case> cases = {
      // An empty certificate is found before the missing id.
      {R"({"replyXml": "<r><rtnCode>0</rtnCode><cert></cert></r>"})", 55205},
      {R"({"replyXml": "<r><rtnCode>0</rtnCode>)" + cert + "</r>\"}", 55207},
      {R"({"replyXml": "<r><rtnCode>1</rtnCode>)" + cert + id + "</r>\"}", 55203},
      {R"({"notXml": true})", 55201},
      // A failed post answers the envelope's own code.
      {R"({"httpStatus": 500})", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(
        startUser("01001", nlohmann::json::array(),
                  {{"faults", {{"renewCert", nlohmann::json::parse(c.fault)}}}}));
    IssuedCertReply reply;
    std::string message;
    EXPECT_EQ(postRenewCert(context(), "41", "", "", reply, message), c.expected);
    EXPECT_EQ(message, formatErrorMessage(c.expected));
  }
}

// Reading from the store, the PFX variant puts the renewed certificate there through a
// temporary PFX and asks for no file.
TEST_F(CertRenewalTest, ReadingFromTheStoreInstallsThroughATemporaryPfx) {
  ASSERT_NO_FATAL_FAILURE(startWithCurrent("01001", "ieCertStore"));
  ASSERT_NO_FATAL_FAILURE(installCurrentInMy());
  context().config.set("env.read.primaryCertStore", "ieCertStore");
  std::string message;
  ASSERT_EQ(renewUserCertToPfx(context(), kCn, message), 0) << message;
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
  EXPECT_EQ(platform_.certStores.openSystemStore("MY")->certificates().size(), 2u);
  const std::string tmp = platform_.home.valoHome() + "/tmp";
  EXPECT_TRUE(!std::filesystem::exists(tmp) || std::filesystem::is_empty(tmp));
}

}  // namespace
}  // namespace valo::test
