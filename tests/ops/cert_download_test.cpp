// Downloading an issued certificate against the simulator: the status, the reply's
// checks, the pairing with an earlier key file and both stores.
#include <gtest/gtest.h>

#include <fstream>

#include "core/result_codes.h"
#include "ops/cert_download.h"
#include "ops/lifecycle_fixture.h"
#include "ops/sim_certs.h"

namespace valo::test {
namespace {

// The progress window title. progressSteps collects the step texts shown under it.
constexpr char kTitle[] = "憑證下載";

class CertDownloadTest : public LifecycleTest {
 protected:
  // An issued certificate the simulator can hand out, answered as one certificate; with
  // `keyHere` its key is a `.p8` file of the key folder.
  void startWithIssued(const std::string& fnStatus, bool keyHere) {
    // The simulator is given the certificate's DER in base64 under "_der" so it can hand the
    // certificate out. With keyHere the matching key is written as a .p8 file, which gives the
    // download a key to pair the certificate with.
    nlohmann::json cert = issued_.json;
    cert["_der"] = base64Encode(issued_.der);
    ASSERT_NO_FATAL_FAILURE(
        startUser(fnStatus, nlohmann::json::array({cert}), {{"issuedCertForm", "single"}}));
    if (keyHere) {
      std::filesystem::create_directories(keyFolder());
      std::ofstream(keyFolder() + "/20250101000000000.p8") << issued_.keyPem;
    }
  }

  // Made with apply id 12, which later shows up as the reported certApplyId "12".
  SimCert issued_ = simCertFor(kCn, "5A", "N", 12);
};

// With the key file present, the saved PFX must hold a key that matches the certificate. The "5/4"
// step beyond the four counted steps is the secondary store's import.
TEST_F(CertDownloadTest, IntoAPfxFilePairedWithTheKeyFile) {
  ASSERT_NO_FATAL_FAILURE(startWithIssued("00001", true));
  useStores("pfx", "ieCertStore");
  const std::string pfxPath = platform_.home.path("downloaded.pfx");
  answerSave(pfxPath);
  // Seeded with text so that the test shows a success clears it.
  std::string message = "stale";
  ASSERT_EQ(downloadUserCert(context(), kCn, message), 0) << message;
  EXPECT_EQ(message, "");
  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{"0/0 開始憑證下載 ...", "1/4 開始憑證下載 ...",
                                      "2/4 送出憑證下載請求並等待回覆 ...",
                                      "3/4 正在儲存憑證檔 ...", "4/4 回報憑證安裝狀態 ...",
                                      "5/4 正在將憑證瀏覽器憑證儲存區 ...", "-1/4 憑證下載完成"}));
  EXPECT_EQ(lastParameter("dlCert", "cn"), kCn);
  const auto contents = openPfx(pfxPath);
  ASSERT_TRUE(contents.has_value());
  ASSERT_NE(contents->key, nullptr);
  // OpenSSL's X509_check_private_key returns 1 only when the key belongs to the certificate's
  // public key.
  EXPECT_EQ(X509_check_private_key(contents->certificate.get(), contents->key.get()), 1);
  EXPECT_EQ(lastParameter("activeCert", "certApplyId"), "12");
  EXPECT_EQ(lastParameter("activeCert", "certPath"), pfxPath);
}

// With "pfx" as the secondary store the backup runs instead, without a step of its own.
TEST_F(CertDownloadTest, SecondaryPfxShowsNoStepInThePfxVariant) {
  ASSERT_NO_FATAL_FAILURE(startWithIssued("00001", true));
  useStores("pfx", "pfx");
  answerSave(platform_.home.path("downloaded.pfx"));
  std::string message;
  ASSERT_EQ(downloadUserCertToPfx(context(), kCn, message), 0) << message;
  const auto steps = progressSteps(kTitle);
  // Six steps against seven in the store variant: the backup adds no "5/4" line.
  EXPECT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps.back(), "-1/4 憑證下載完成");
}

// No key file fits: the save dialog comes back until the user cancels; nothing is
// reported to the gateway.
TEST_F(CertDownloadTest, WithoutItsKeyTheSaveDialogRepeatsUntilCancelled) {
  ASSERT_NO_FATAL_FAILURE(startWithIssued("00001", false));
  useStores("pfx", "");
  answerSave(platform_.home.path("a.pfx"));
  answerSave(platform_.home.path("b.pfx"));
  std::string message;
  EXPECT_EQ(downloadUserCertToPfx(context(), kCn, message), code::kUserCancelled);
  EXPECT_EQ(message, formatErrorMessage(code::kUserCancelled));
  // Two save answers are queued and the dialog runs three times before the call ends in
  // kUserCancelled. Neither chosen file is written, because no key fits.
  EXPECT_EQ(platform_.ui.dialogCalls().size(), 3u);
  EXPECT_TRUE(posts("activeCert").empty());
  EXPECT_FALSE(std::filesystem::exists(platform_.home.path("a.pfx")));
  EXPECT_EQ(progressSteps(kTitle).back(), "-1/4 憑證下載失敗");
}

TEST_F(CertDownloadTest, IntoTheStore) {
  nlohmann::json cert = issued_.json;
  cert["_der"] = base64Encode(issued_.der);
  ASSERT_NO_FATAL_FAILURE(startUser("00001", nlohmann::json::array({cert})));
  useStores("ieCertStore", "pfx");
  std::string message;
  ASSERT_EQ(downloadUserCert(context(), kCn, message), 0) << message;
  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{
                "0/0 開始憑證下載 ...", "1/4 開始憑證下載 ...",
                "2/4 送出憑證下載資訊並等待回覆 ...", "3/4 正在將憑證匯入瀏覽器憑證儲存區 ...",
                "4/4 回報憑證安裝狀態 ...", "5/4 正在備份憑證 ...", "-1/4 憑證下載完成"}));
  // Importing places the user certificate in MY and one certificate in ROOT. certPath is reported
  // empty because no file was saved.
  EXPECT_EQ(platform_.certStores.openSystemStore("MY")->certificates().size(), 1u);
  EXPECT_EQ(platform_.certStores.openSystemStore("ROOT")->certificates().size(), 1u);
  EXPECT_EQ(lastParameter("activeCert", "certPath"), "");
}

TEST_F(CertDownloadTest, StatusDecidesBeforeAnyRequest) {
  struct Case {
    const char* status;
    const char* primary;
    const char* cn;
    int expected;
    std::vector<std::string> steps;
  };
  // "0000" and "00000" are refused after the opening step, with a different code for each primary
  // store kind. An empty CN is refused before any step is shown: 1 for pfx, 54901 for the store.
  const std::vector<Case> cases = {
      {"0000", "pfx", kCn, 55401, {"0/0 開始憑證下載 ...", "-1/0 憑證下載失敗"}},
      {"0000", "ieCertStore", kCn, 55501, {"0/0 開始憑證下載 ...", "-1/0 憑證下載失敗"}},
      {"00000", "pfx", kCn, 55402, {"0/0 開始憑證下載 ...", "-1/0 憑證下載失敗"}},
      {"00000", "ieCertStore", kCn, 55502, {"0/0 開始憑證下載 ...", "-1/0 憑證下載失敗"}},
      {"00001", "pfx", "", 1, {"-1/0 憑證下載失敗"}},
      {"00001", "ieCertStore", "", 54901, {"-1/0 憑證下載失敗"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.primary) + " status " + c.status + " cn \"" + c.cn + "\"");
    // A fresh scripted UI per case keeps progress steps and dialog calls from one case out of the
    // next.
    platform_.ui = platform::ScriptedUi();
    ASSERT_NO_FATAL_FAILURE(startUser(c.status));
    useStores(c.primary, "");
    std::string message;
    EXPECT_EQ(downloadUserCert(context(), c.cn, message), c.expected);
    EXPECT_EQ(message, formatErrorMessage(c.expected));
    EXPECT_EQ(progressSteps(kTitle), c.steps);
    EXPECT_TRUE(posts("dlCert").empty());
  }

  // No agreement is asked for; a primary store of no known kind gives 1 and no message.
  EXPECT_TRUE(platform_.ui.agreementCalls().empty());
  platform_.ui = platform::ScriptedUi();
  // A primary store of no known kind returns 1 before any progress window opens.
  useStores("", "");
  std::string message = "stale";
  EXPECT_EQ(downloadUserCert(context(), kCn, message), 1);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(platform_.ui.progressCalls().empty());
}

TEST_F(CertDownloadTest, ReplyChecks) {
  const std::string cert = "<cert>TUlJQg==</cert>";
  struct Case {
    std::string fault;
    int expected;
  };
  // Each case injects one dlCert fault: a reply without a certificate id, an empty certificate
  // with an id, rtnCode 2, a reply that is not XML, and HTTP 500. Each fault maps to its own code.
  const std::vector<Case> cases = {
      // The missing id is found before the empty certificate.
      {R"({"replyXml": "<r><rtnCode>0</rtnCode><cert></cert></r>"})", 55303},
      {R"({"replyXml": "<r><rtnCode>0</rtnCode><cert></cert><certInfo><certId>3</certId></certInfo></r>"})",
       55304},
      {R"({"replyXml": "<r><rtnCode>2</rtnCode>)" + cert + "</r>\"}", 55302},
      {R"({"notXml": true})", 55103},
      {R"({"httpStatus": 500})", 55301},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(startUser("00001", nlohmann::json::array(),
                                      {{"faults", {{"dlCert", nlohmann::json::parse(c.fault)}}}}));
    // postDlCert is called directly, so no status check or progress window is involved.
    IssuedCertReply reply;
    std::string message;
    EXPECT_EQ(postDlCert(context(), kCn, reply, message), c.expected);
    EXPECT_EQ(message, formatErrorMessage(c.expected));
  }
}

}  // namespace
}  // namespace valo::test
