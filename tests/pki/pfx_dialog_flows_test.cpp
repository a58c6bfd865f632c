// The PFX save and load flows with their dialogs answered by the scripted UI, on real
// files in a temporary home.
#include "pki/pfx_dialog_flows.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "pki/pfx_file.h"
#include "platform/pkcs12.h"
#include "support/test_certs.h"
#include "support/test_platform.h"

namespace valo {
namespace {

using Answer = platform::ScriptedUi::DialogAnswer;

class PfxDialogFlowsTest : public ::testing::Test {
 protected:
  PfxDialogFlowsTest() : context_(platform_.services(), GatewayEndpoint{}) {
    // A loaded configuration, so nothing asks the (absent) gateway.
    context_.config.set("env.userPrivateKeyFolder", keyFolder());
    context_.config.set("env.userPfxFilePath", "");
    context_.config.set("pfx.pwd.minLen", "8");
    context_.config.set("pfx.pwd.digit", "Y");
    context_.config.set("pfx.pwd.prompt", "至少 8 個字元, 含數字");
    std::filesystem::create_directories(keyFolder());
  }

  std::string keyFolder() const { return platform_.home.path("keys"); }
  void writeKeyFile(const std::string& name, EVP_PKEY* key) {
    std::ofstream(keyFolder() + "/" + name) << privateKeyToPem(key);
  }
  std::string certText() const { return base64Encode(certificateDer(chain_.endEntity.get())); }
  platform::ScriptedUi& ui() { return platform_.ui; }

  // A PFX of the chain's end entity at `path` under `password`.
  void writeUserPfx(const std::string& path, const std::string& password) {
    ASSERT_EQ(writePfxFile(certText(), privateKeyToPem(chain_.endEntityKey), path, password), 0);
  }

  test::TestPlatform platform_;
  Context context_;
  test::TestChain chain_ = test::makeChain();
};

TEST_F(PfxDialogFlowsTest, SaveUsesTheMatchingKeyFileAmongSeveral) {
  writeKeyFile("20240101000000000.p8", test::testKey(0));
  writeKeyFile("20240102000000000.p8", chain_.endEntityKey);
  writeKeyFile("20240103000000000.p8", test::testKey(1));
  std::ofstream(keyFolder() + "/notes.txt") << "not a key";
  const std::string pfxPath = platform_.home.path("out/我的 憑證.pfx");
  ui().queueDialogAnswer(Answer{
      std::nullopt, {{"path", pfxPath}, {"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});

  std::string path;
  std::string password = "stale";
  ASSERT_EQ(savePfxWithDialog(context_, certText(), path, password), 0);
  EXPECT_EQ(path, pfxPath);
  EXPECT_EQ(password, "abcdefg1");
  EXPECT_EQ(context_.config.get("env.userPfxFilePath"), pfxPath);
  EXPECT_EQ(context_.config.get("env.userPfxFilePwd"), "abcdefg1");
  EXPECT_EQ(checkPfxFile(pfxPath, "abcdefg1"), 0);
  Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(pfxPath).value_or(""));
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), "abcdefg1");
  ASSERT_TRUE(contents && contents->key);
  EXPECT_EQ(EVP_PKEY_eq(contents->key.get(), chain_.endEntityKey), 1);

  ASSERT_EQ(ui().dialogCalls().size(), 1u);
  EXPECT_EQ(ui().dialogCalls()[0].title, "憑證檔儲存資訊");
  EXPECT_EQ(ui().dialogCalls()[0].initialValues.at("rule"), "至少 8 個字元, 含數字");
  EXPECT_TRUE(ui().messageTexts().empty());
}

TEST_F(PfxDialogFlowsTest, SaveWithoutAMatchingKeySaysWhyAndAsksAgainUntilCancel) {
  writeKeyFile("a.p8", test::testKey(0));
  context_.config.set("env.userPfxFilePath", platform_.home.path("old.pfx"));
  const std::string pfxPath = platform_.home.path("user.pfx");
  // A refused OK keeps the dialog open; an accepted one that finds no key shows it again.
  ui().queueDialogAnswer(
      Answer{std::nullopt, {{"password", "short1"}, {"confirmation", "short1"}}});
  ui().queueDialogAnswer(Answer{
      std::nullopt, {{"path", pfxPath}, {"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});

  std::string path;
  std::string password;
  EXPECT_EQ(savePfxWithDialog(context_, certText(), path, password), code::kUserCancelled);
  // The reason comes before the dialog does again: no key of this computer fits.
  EXPECT_EQ(ui().messageTexts(),
            (std::vector<std::string>{
                "密碼長度不足\n", "<52111>產生 P12 憑證失敗\n這台電腦上沒有與這張憑證相符的私鑰"}));
  EXPECT_EQ(ui().transcript().back(), "dialog: 憑證檔儲存資訊");
  ASSERT_EQ(ui().dialogCalls().size(), 2u);
  EXPECT_EQ(ui().dialogCalls()[0].initialValues.at("path"), platform_.home.path("old.pfx"));
  // The second showing keeps what the user typed.
  EXPECT_EQ(ui().dialogCalls()[1].initialValues.at("path"), pfxPath);
  EXPECT_FALSE(std::filesystem::exists(pfxPath));
  EXPECT_EQ(context_.config.get("env.userPfxFilePwd"), "");
}

// Each failed save shows its reason before the dialog comes back: the file helper's words
// for a place no file can be written, the code's for a certificate that cannot be read.
TEST_F(PfxDialogFlowsTest, SaveFailuresSayWhyBeforeTheDialogComesBack) {
  writeKeyFile("a.p8", chain_.endEntityKey);
  std::filesystem::create_directories(platform_.home.path("a-folder"));
  std::ofstream(platform_.home.path("a-file")) << "x";
  struct Case {
    std::string certText;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {certText(), platform_.home.path("a-folder"), "開啟資料夾失敗, 請重新指定檔案儲存資料夾"},
      {certText(), platform_.home.path("a-file/user.pfx"),
       "開啟資料夾失敗, 請重新指定檔案儲存資料夾"},
      {base64Encode(std::string("not a certificate")), platform_.home.path("user.pfx"),
       "<52109>解析憑證失敗"},
  };
  for (const Case& c : cases) {
    test::TestPlatform fresh;
    Context context(fresh.services(), GatewayEndpoint{});
    context.config.set("env.userPrivateKeyFolder", keyFolder());
    context.config.set("env.userPfxFilePath", "");
    fresh.ui.queueDialogAnswer(Answer{
        std::nullopt, {{"path", c.path}, {"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});
    std::string path;
    std::string password;
    EXPECT_EQ(savePfxWithDialog(context, c.certText, path, password), code::kUserCancelled);
    EXPECT_EQ(fresh.ui.messageTexts(), std::vector<std::string>{c.message}) << c.path;
    ASSERT_EQ(fresh.ui.transcript().size(), 3u);
    EXPECT_EQ(fresh.ui.transcript()[1], "messageBox: " + c.message);
    EXPECT_EQ(fresh.ui.transcript()[2], "dialog: 憑證檔儲存資訊");
  }
  EXPECT_TRUE(std::filesystem::is_directory(platform_.home.path("a-folder")));
  EXPECT_FALSE(std::filesystem::exists(platform_.home.path("user.pfx")));
}

TEST_F(PfxDialogFlowsTest, LoadSkippingTheFirstDialogOpensAKnownFile) {
  const std::string pfxPath = platform_.home.path("user.pfx");
  ASSERT_NO_FATAL_FAILURE(writeUserPfx(pfxPath, "abcdefg1"));
  std::string path = pfxPath;
  std::string password = "abcdefg1";
  Pkcs12Ptr pfx;
  ASSERT_EQ(loadPfxWithDialog(context_, path, password, "", "", true, pfx), 0);
  EXPECT_NE(pfx, nullptr);
  EXPECT_TRUE(ui().dialogCalls().empty());
  EXPECT_EQ(context_.config.get("env.userPfxFilePath"), pfxPath);
  EXPECT_EQ(context_.config.get("env.userPfxFilePwd"), "abcdefg1");
}

TEST_F(PfxDialogFlowsTest, LoadExplainsEachRefusalAndAsksAgain) {
  const std::string pfxPath = platform_.home.path("user.pfx");
  ASSERT_NO_FATAL_FAILURE(writeUserPfx(pfxPath, "abcdefg1"));
  const std::string notPfx = platform_.home.path("note.pfx");
  std::ofstream(notPfx) << "not a PFX";
  ParamMap info;
  {
    Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(pfxPath).value_or(""));
    ASSERT_EQ(readPfxInfo(pfx.get(), "abcdefg1", info), 0);
  }
  // Wrong password on the skipped first dialog, then a missing file, a file that is not
  // a PFX, the wrong issuer and serial checks by way of the expectations, then cancel.
  ui().queueDialogAnswer(Answer{std::nullopt, {{"path", platform_.home.path("none.pfx")}}});
  ui().queueDialogAnswer(Answer{std::nullopt, {{"path", notPfx}}});
  ui().queueDialogAnswer(Answer{std::nullopt, {{"path", pfxPath}, {"password", "abcdefg1"}}});
  std::string path = pfxPath;
  std::string password = "wrong";
  Pkcs12Ptr pfx;
  EXPECT_EQ(loadPfxWithDialog(context_, path, password, info["issuer"], "7F", true, pfx),
            code::kUserCancelled);
  EXPECT_EQ(password, "");
  EXPECT_EQ(pfx, nullptr);
  EXPECT_EQ(ui().messageTexts(),
            (std::vector<std::string>{
                "憑證檔密碼錯誤, 請重新輸入憑證檔密碼", "檔案讀取失敗, 無法讀取檔案",
                "憑證檔載入失敗, 請重新選擇憑證檔", "讀取 PKCS12 格式憑證檔失敗, 請重新選擇憑證檔",
                "憑證內容資訊(憑證序號)錯誤, 請重新選擇憑證檔"}));
  // Each dialog starts with the path of the attempt before and an empty password.
  ASSERT_EQ(ui().dialogCalls().size(), 4u);
  EXPECT_EQ(ui().dialogCalls()[0].initialValues.at("path"), pfxPath);
  EXPECT_EQ(ui().dialogCalls()[0].initialValues.at("password"), "");
  EXPECT_EQ(ui().dialogCalls()[1].initialValues.at("path"), platform_.home.path("none.pfx"));

  // The right expectations; a different issuer is refused first.
  ui().queueDialogAnswer(Answer{std::nullopt, {{"password", "abcdefg1"}}});
  EXPECT_EQ(loadPfxWithDialog(context_, path, password, "CN=Other CA, O=Test Org", info["serial"],
                              false, pfx),
            code::kUserCancelled);
  EXPECT_EQ(ui().messageTexts().back(), "憑證內容資訊(憑證簽發者)錯誤, 請重新選擇憑證檔");
  ui().queueDialogAnswer(Answer{std::nullopt, {{"password", "abcdefg1"}}});
  EXPECT_EQ(loadPfxWithDialog(context_, path, password, info["issuer"], info["serial"], false, pfx),
            0);
  EXPECT_NE(pfx, nullptr);
}

TEST_F(PfxDialogFlowsTest, ExportWritesTheKeyAndTheChainAfterARefusedTarget) {
  platform::MemoryCertStore store;
  store.addNewer({certificateDer(chain_.endEntity.get()), std::nullopt, "A123456789-00",
                  privateKeyToPem(chain_.endEntityKey)});
  store.addNewer({certificateDer(chain_.intermediate.get()), std::nullopt, "", ""});
  store.addNewer({certificateDer(chain_.root.get()), std::nullopt, "", ""});
  const std::string folderInTheWay = platform_.home.path("taken.pfx");
  std::filesystem::create_directories(folderInTheWay);
  const std::string pfxPath = platform_.home.path("backup/user.pfx");
  context_.config.set("env.userPfxFilePath", folderInTheWay);
  // The proposed path is a folder: refused with the helper's message, then asked again.
  ui().queueDialogAnswer(
      Answer{std::nullopt, {{"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});
  ui().queueDialogAnswer(Answer{
      std::nullopt, {{"path", pfxPath}, {"password", "abcdefg2"}, {"confirmation", "abcdefg2"}}});

  std::string path;
  std::string password = "stale";
  ASSERT_EQ(exportStorePfxWithDialog(context_, store, path, password), 0);
  EXPECT_EQ(path, pfxPath);
  EXPECT_EQ(password, "abcdefg2");
  EXPECT_EQ(context_.config.get("env.userPfxFilePath"), pfxPath);
  EXPECT_EQ(context_.config.get("env.userPfxFilePwd"), "abcdefg2");
  EXPECT_EQ(ui().messageTexts(),
            std::vector<std::string>{"開啟資料夾失敗, 請重新指定檔案儲存資料夾"});
  ASSERT_EQ(ui().dialogCalls().size(), 2u);
  EXPECT_EQ(ui().dialogCalls()[0].initialValues.at("path"), folderInTheWay);

  EXPECT_EQ(std::filesystem::status(pfxPath).permissions(), std::filesystem::perms(0600));
  Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(pfxPath).value_or(""));
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), "abcdefg2");
  ASSERT_TRUE(contents && contents->key && contents->certificate);
  EXPECT_EQ(EVP_PKEY_eq(contents->key.get(), chain_.endEntityKey), 1);
  EXPECT_EQ(X509_cmp(contents->certificate.get(), chain_.endEntity.get()), 0);
  EXPECT_EQ(sk_X509_num(contents->others.get()), 2);
}

TEST_F(PfxDialogFlowsTest, ExportWithoutAReadableKeyWritesNothing) {
  platform::MemoryCertStore store;
  store.addNewer({certificateDer(chain_.endEntity.get()), std::nullopt, "", ""});
  const std::string pfxPath = platform_.home.path("user.pfx");
  ui().queueDialogAnswer(Answer{
      std::nullopt, {{"path", pfxPath}, {"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});
  std::string path;
  std::string password;
  EXPECT_EQ(exportStorePfxWithDialog(context_, store, path, password), 53201);
  EXPECT_FALSE(std::filesystem::exists(pfxPath));
  EXPECT_EQ(context_.config.get("env.userPfxFilePath"), "");
  EXPECT_EQ(ui().dialogCalls().size(), 1u);

  // Cancelled before anything is tried.
  EXPECT_EQ(exportStorePfxWithDialog(context_, store, path, password), code::kUserCancelled);
}

TEST(IssuerElementsTest, ComparesElementByElement) {
  // With all six elements the order and the spacing do not matter.
  EXPECT_TRUE(sameIssuerElements("CN=Test CA, OU=Unit, O=Test Org, L=Taipei, S=TPE, C=TW",
                                 "C=TW,S=TPE, L=Taipei, O=Test Org, OU=Unit, CN=Test CA"));
  EXPECT_FALSE(sameIssuerElements("CN=Test CA, OU=Unit, O=Test Org, C=TW",
                                  "C=TW, O=Test Org, OU=Unit, CN=Test CA"));
  EXPECT_FALSE(sameIssuerElements("CN=Test CA, O=Other", "CN=Test CA, O=Test Org"));
  // An element that neither has: the whole texts are compared.
  EXPECT_FALSE(sameIssuerElements("CN=Test CA", "CN=Test CA, O=Test Org"));
  EXPECT_TRUE(sameIssuerElements("CN=Test CA", "CN=Test CA"));
}

}  // namespace
}  // namespace valo
