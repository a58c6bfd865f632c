// Applying for a new certificate against the simulator: the agreement, the status, the
// request, the reply's checks, both stores and the progress window.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/result_codes.h"
#include "ops/cert_application.h"
#include "ops/cert_query.h"
#include "ops/lifecycle_fixture.h"
#include "pki/key_request.h"

namespace valo::test {
namespace {

constexpr char kTitle[] = "憑證申請";

class CertApplicationTest : public LifecycleTest {};

TEST_F(CertApplicationTest, DecliningTheAgreementReachesNothing) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  platform_.ui.queueAgreementAnswer(false);
  std::string message;
  EXPECT_EQ(applyNewCert(context(), kCn, message), 59101);
  EXPECT_EQ(message, "<59101>您不同意憑證申請約定條款, 無法為您申請憑證");
  EXPECT_TRUE(platform_.ui.progressCalls().empty());
  EXPECT_TRUE(posts("getFnStatus").empty());
  EXPECT_TRUE(posts("applyCert").empty());
}

TEST_F(CertApplicationTest, FreshApplicationIntoAPfxFile) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  useStores("pfx", "");
  const std::string pfxPath = platform_.home.path("certs/me.pfx");
  platform_.ui.queueAgreementAnswer(true);
  answerSave(pfxPath);
  std::string message = "stale";
  ASSERT_EQ(applyNewCert(context(), kCn, message), 0);
  EXPECT_EQ(message, "");

  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{
                "1/0 開始憑證申請 ...", "2/7 開始憑證申請 ...", "3/7 產生憑證請求資訊 ...",
                "4/7 送出憑證申請資訊並等待回覆 ...", "5/7 正在儲存憑證檔 ...",
                "6/7 回報憑證安裝狀態 ...", "-1/7 憑證申請完成"}));
  // The request went out with the logged-in identity number; its key stays in a .p8 file.
  EXPECT_EQ(lastParameter("applyCert", "userId"), kUserId);
  EXPECT_FALSE(lastParameter("applyCert", "csr").empty());
  ASSERT_EQ(posts("applyCert").back()["reply"].get<std::string>().find("<rtnCode>0</rtnCode>") !=
                std::string::npos,
            true)
      << posts("applyCert").back().dump();
  EXPECT_EQ(keyFiles().size(), 1u);

  // The PFX opens with the chosen password and holds the key, its certificate and the
  // issuing chain.
  const auto contents = openPfx(pfxPath);
  ASSERT_TRUE(contents.has_value());
  ASSERT_NE(contents->key, nullptr);
  ASSERT_NE(contents->certificate, nullptr);
  EXPECT_EQ(X509_check_private_key(contents->certificate.get(), contents->key.get()), 1);
  EXPECT_EQ(sk_X509_num(contents->others.get()), 2);
  EXPECT_EQ(context().config.get("env.userPfxFilePath"), pfxPath);

  // activeCert carries the application id and the path; the gateway now knows it active.
  const std::string certId = lastParameter("activeCert", "certApplyId");
  EXPECT_NE(certId, "0");
  EXPECT_EQ(lastParameter("activeCert", "certPath"), pfxPath);
  const ParamMap last = postQryLastActiveCert(context(), kCn);
  EXPECT_EQ(last.count("serial"), 1u);
  EXPECT_EQ(last.count("_der"), 0u);
}

// The path in the report is informational: a folder name the gateway's code page cannot
// carry is sent with "?" rather than failing an application whose PFX is written.
TEST_F(CertApplicationTest, PfxUnderAFolderTheWireCannotCarry) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  useStores("pfx", "");
  const std::string pfxPath = platform_.home.path("josé/me.pfx");
  answerSave(pfxPath);
  std::string message;
  ASSERT_EQ(applyNewCertToPfx(context(), kCn, message), 0) << message;
  EXPECT_TRUE(openPfx(pfxPath).has_value());
  EXPECT_EQ(lastParameter("activeCert", "certPath"), platform_.home.path("jos?/me.pfx"));
}

// Status "3" starts an application without the one-time password: as fresh as "1".
TEST_F(CertApplicationTest, StatusThreeMakesAKeyPairToo) {
  ASSERT_NO_FATAL_FAILURE(startUser("30001"));
  useStores("pfx", "");
  answerSave(platform_.home.path("me.pfx"));
  std::string message;
  ASSERT_EQ(applyNewCertToPfx(context(), kCn, message), 0);
  EXPECT_EQ(progressSteps(kTitle)[1], "2/7 開始憑證申請 ...");
  EXPECT_FALSE(lastParameter("applyCert", "csr").empty());
  EXPECT_EQ(keyFiles().size(), 1u);
}

// "2" continues an application whose key was made earlier: no request, and the issued
// certificate is paired with the earlier key file. An empty status does the same.
TEST_F(CertApplicationTest, ContinuingUsesTheEarlierKeyFile) {
  for (const std::string status : {"20001", ""}) {
    SCOPED_TRACE("status \"" + status + "\"");
    platform_.ui = platform::ScriptedUi();
    // The earlier attempt's key, made before the simulator knows its request.
    const std::string earlierFolder = platform_.home.path("earlier-" + status);
    const KeyRequest earlier =
        createP8KeyRequest(platform_.ui, platform_.clock, kCn, 2048, earlierFolder);
    ASSERT_EQ(earlier.code, 0);
    ASSERT_NO_FATAL_FAILURE(
        startUser(status, nlohmann::json::array(), {{"user", {{"lastCsr", earlier.request}}}}));
    useStores("pfx", "");
    std::filesystem::create_directories(keyFolder());
    for (const auto& entry : std::filesystem::directory_iterator(earlierFolder)) {
      std::filesystem::copy_file(entry.path(), keyFolder() + "/" + entry.path().filename().string(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    const size_t keysBefore = keyFiles().size();
    const std::string pfxPath = platform_.home.path("continued.pfx");
    answerSave(pfxPath);
    std::string message;
    ASSERT_EQ(applyNewCertToPfx(context(), kCn, message), 0) << message;
    EXPECT_EQ(lastParameter("applyCert", "csr"), "");
    EXPECT_EQ(keyFiles().size(), keysBefore);
    EXPECT_EQ(
        progressSteps(kTitle),
        (std::vector<std::string>{"1/0 開始憑證申請 ...", "2/6 開始憑證申請 ...",
                                  "3/6 送出憑證申請資訊並等待回覆 ...", "4/6 正在儲存憑證檔 ...",
                                  "5/6 回報憑證安裝狀態 ...", "-1/6 憑證申請完成"}));
    EXPECT_TRUE(openPfx(pfxPath).has_value());
  }
}

TEST_F(CertApplicationTest, FreshApplicationIntoTheStore) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  useStores("ieCertStore", "");
  std::string message;
  ASSERT_EQ(applyNewCertToStore(context(), kCn, message), 0) << message;
  EXPECT_EQ(progressSteps(kTitle),
            (std::vector<std::string>{
                "1/0 開始憑證申請 ...", "2/6 開始憑證申請 ...", "3/6 產生憑證請求資訊 ...",
                "4/6 送出憑證申請資訊並等待回覆 ...", "5/6 正在儲存憑證檔 ...",
                "6/6 回報憑證安裝狀態 ...", "-1/6 憑證申請完成"}));
  EXPECT_TRUE(keyFiles().empty());
  EXPECT_EQ(lastParameter("activeCert", "certPath"), "");

  // The end entity sits in MY linked to the new container, the CAs in CA and ROOT.
  auto my = platform_.certStores.openSystemStore("MY")->certificates();
  ASSERT_EQ(my.size(), 1u);
  ASSERT_TRUE(my[0].keyProvider.has_value());
  EXPECT_TRUE(platform_.certStores.keyContainers().read(my[0].keyProvider->container));
  EXPECT_EQ(my[0].friendlyName, kCn);
  EXPECT_EQ(platform_.certStores.openSystemStore("CA")->certificates().size(), 1u);
  EXPECT_EQ(platform_.certStores.openSystemStore("ROOT")->certificates().size(), 1u);
}

TEST_F(CertApplicationTest, RefusalsBeforeTheRequest) {
  struct Case {
    const char* status;
    const char* primary;
    const char* cn;
    int expected;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"00001", "pfx", kCn, 54201, {"1/0 開始憑證申請 ...", "-1/0 憑證申請失敗"}},
      {"00001", "ieCertStore", kCn, 54903, {"1/0 開始憑證申請 ...", "-1/0 憑證申請失敗"}},
      {"10001", "pfx", "", 1, {"-1/0 憑證申請失敗"}},
      {"10001", "ieCertStore", "", 54901, {"-1/0 憑證申請失敗"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.primary) + " status " + c.status + " cn \"" + c.cn + "\"");
    platform_.ui = platform::ScriptedUi();
    ASSERT_NO_FATAL_FAILURE(startUser(c.status));
    useStores(c.primary, "");
    platform_.ui.queueAgreementAnswer(true);
    std::string message;
    EXPECT_EQ(applyNewCert(context(), c.cn, message), c.expected);
    EXPECT_EQ(message, formatErrorMessage(c.expected));
    EXPECT_EQ(progressSteps(kTitle), c.steps);
    EXPECT_TRUE(posts("applyCert").empty());
    EXPECT_TRUE(keyFiles().empty());
  }

  // A primary store of no known kind: 1 with no message and nothing shown.
  platform_.ui = platform::ScriptedUi();
  useStores("elsewhere", "");
  platform_.ui.queueAgreementAnswer(true);
  std::string message = "stale";
  EXPECT_EQ(applyNewCert(context(), kCn, message), 1);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(platform_.ui.progressCalls().empty());
}

// The reply's checks, in their order, for forced replies of the gateway.
TEST_F(CertApplicationTest, ReplyChecks) {
  const std::string cert = "<cert>TUlJQg==</cert>";
  struct Case {
    std::string fault;  // the applyCert fault, as JSON
    int expected;
  };
  const std::vector<Case> cases = {
      {R"({"replyXml": "<r><rtnCode>0</rtnCode>)" + cert +
           R"(<certInfo><cn>x</cn></certInfo></r>"})",
       55107},
      {R"({"replyXml": "<r><rtnCode>0</rtnCode>)" + cert +
           R"(<certInfo><certId>x7</certId></certInfo></r>"})",
       55107},
      {R"({"replyXml": "<r><rtnCode>0</rtnCode><cert></cert><certInfo><certId>7</certId></certInfo></r>"})",
       55109},
      {R"({"replyXml": "<r><rtnCode>00</rtnCode>)" + cert +
           R"(<certInfo><certId>7</certId></certInfo></r>"})",
       55015},
      {R"({"replyXml": "<r>)" + cert + R"(<certInfo><certId>7</certId></certInfo></r>"})", 55015},
      {R"({"notXml": true})", 55103},
      {R"({"httpStatus": 500})", 55101},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(
        startUser("10001", nlohmann::json::array(),
                  {{"faults", {{"applyCert", nlohmann::json::parse(c.fault)}}}}));
    IssuedCertReply reply;
    std::string message;
    EXPECT_EQ(postApplyCert(context(), kUserId, "", reply, message), c.expected);
    EXPECT_EQ(message, formatErrorMessage(c.expected));
  }
}

// The copy into the other store never changes the outcome: with an import that fails
// (a file stands where the MY store's folder belongs) the application still succeeds.
TEST_F(CertApplicationTest, SecondaryCopyDoesNotDecideTheOutcome) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  useStores("pfx", "ieCertStore");
  std::filesystem::create_directories(platform_.home.valoHome() + "/certstores");
  std::ofstream(platform_.home.valoHome() + "/certstores/MY") << "not a folder";
  answerSave(platform_.home.path("me.pfx"));
  std::string message = "stale";
  ASSERT_EQ(applyNewCertToPfx(context(), kCn, message), 0);
  EXPECT_EQ(message, "");
  const auto steps = progressSteps(kTitle);
  ASSERT_EQ(steps.size(), 8u);
  EXPECT_EQ(steps[6], "7/7 正在匯入憑證 ...");
  EXPECT_EQ(steps[7], "-1/7 憑證申請完成");
}

TEST_F(CertApplicationTest, SecondaryImportPutsTheCertificateIntoMy) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  useStores("pfx", "ieCertStore");
  answerSave(platform_.home.path("me.pfx"));
  std::string message;
  ASSERT_EQ(applyNewCertToPfx(context(), kCn, message), 0);
  const auto my = platform_.certStores.openSystemStore("MY")->certificates();
  ASSERT_EQ(my.size(), 1u);
  EXPECT_TRUE(my[0].hasKey());
}

}  // namespace
}  // namespace valo::test
