// Backing the user's certificate up from MY into a PFX file, against the simulator.
#include "ops/user_cert_backup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "ops/sim_certs.h"
#include "platform/pkcs12.h"
#include "session/session_sim_fixture.h"
#include "support/test_certs.h"

namespace valo::test {
namespace {

namespace fs = std::filesystem;
using Answer = platform::ScriptedUi::DialogAnswer;

// Backup tests set up the gateway's certificates for the user and the local MY, CA and ROOT
// stores, then read back the PFX that `backupUserCert` writes.
class UserCertBackupTest : public SessionSimTest {
 protected:
  // Logged in; the gateway holds `certs` for the user.
  void startWith(const nlohmann::json& certs) {
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(scenarioWithCerts(certs).dump()));
    // "abcdefg1" is exactly at this minimum length.
    context().config.set("pfx.pwd.minLen", "8");
  }
  // The user's certificate in MY (with its key when `withKey`), its CA and root beside.
  void installUserCert(bool withKey) {
    platform::CertStores& stores = platform_.certStores;
    // `ASSERT_NE` against `kFailed` accepts any outcome other than failure. The key goes in only
    // when `withKey` is set, so MY can hold the certificate without its key.
    ASSERT_NE(stores.openSystemStore("MY")->addNewer(
                  {current_.der, std::nullopt, "", withKey ? current_.keyPem : ""}),
              platform::AddOutcome::kFailed);
    ASSERT_NE(stores.openSystemStore("CA")->addNewer(
                  {certificateDer(chain_.intermediate.get()), std::nullopt, "", ""}),
              platform::AddOutcome::kFailed);
    ASSERT_NE(stores.openSystemStore("ROOT")->addNewer(
                  {certificateDer(chain_.root.get()), std::nullopt, "", ""}),
              platform::AddOutcome::kFailed);
  }
  void answerSaveDialog(const std::string& path, const std::string& password) {
    platform_.ui.queueDialogAnswer(
        Answer{std::nullopt, {{"path", path}, {"password", password}, {"confirmation", password}}});
  }

  // Serial 41, marked active: the certificate the gateway reports as current.
  SimCert current_ = simCertFor("A123456789-00", "41", "Y");
  TestChain chain_ = makeChain();  // the CA and root that issued simCertFor's certificates
};

TEST_F(UserCertBackupTest, GatewayWithoutCertificateOpensNoStore) {
  ASSERT_NO_FATAL_FAILURE(startWith(nlohmann::json::array()));
  std::string message;
  // With no certificate at the gateway, the call ends with 54603 after one `qryCert`. It creates
  // no store directory and opens no dialog.
  EXPECT_EQ(backupUserCert(context(), kUserId, message), 54603);
  EXPECT_EQ(message, "<54603>取得最新一張憑證資訊失敗");
  EXPECT_FALSE(fs::exists(platform_.home.valoHome() + "/certstores"));
  EXPECT_EQ(posts("qryCert").size(), 1u);
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
}

TEST_F(UserCertBackupTest, CertificateMissingFromMy) {
  ASSERT_NO_FATAL_FAILURE(startWith(nlohmann::json::array({current_.json})));
  // Another CA's certificate of the user is there; the gateway's current one is not.
  CertOptions other;
  // Same CN and same subject key as `current_`, but another issuer name, issuer key and serial.
  // Matching MY against the gateway therefore needs more than the name and the key.
  other.subject = {{"CN", "A123456789-00"}};
  other.issuer = {{"CN", "Other CA"}};
  other.subjectKey = testKey(2);
  other.issuerKey = testKey(0);
  other.serialHex = "40";
  platform_.certStores.openSystemStore("MY")->addNewer(
      {certificateDer(makeCert(other).get()), std::nullopt, "", current_.keyPem});
  std::string message;
  // Fails with 54615 before any dialog.
  EXPECT_EQ(backupUserCert(context(), kUserId, message), 54615);
  EXPECT_EQ(message, "<54615>IE 憑證儲存區中無符合的憑證");
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
}

TEST_F(UserCertBackupTest, BackupHoldsTheKeyAndTheChain) {
  ASSERT_NO_FATAL_FAILURE(startWith(nlohmann::json::array({current_.json})));
  ASSERT_NO_FATAL_FAILURE(installUserCert(true));
  // No step of the test creates this folder, but the file is read back below, so the backup makes
  // it there.
  const std::string pfxPath = platform_.home.path("home/備份/user.pfx");
  context().config.set("env.userPfxFilePath", pfxPath);
  // The answer gives no path, so the path shown by the dialog, taken from `env.userPfxFilePath`,
  // is the one used.
  platform_.ui.queueDialogAnswer(
      Answer{std::nullopt, {{"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});

  std::string message = "stale";
  ASSERT_EQ(backupUserCert(context(), kUserId, message), 0);
  EXPECT_EQ(message, "");
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 1u);
  EXPECT_EQ(platform_.ui.dialogCalls()[0].initialValues.at("path"), pfxPath);
  // The chosen password is also stored in the configuration.
  EXPECT_EQ(context().config.get("env.userPfxFilePwd"), "abcdefg1");

  Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(pfxPath).value_or(""));
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), "abcdefg1");
  ASSERT_TRUE(contents && contents->key && contents->certificate);
  EXPECT_EQ(certificateDer(contents->certificate.get()), current_.der);
  EXPECT_EQ(EVP_PKEY_eq(contents->key.get(), privateKeyFromPem(current_.keyPem).get()), 1);
  std::vector<std::string> others;
  for (int i = 0; i < sk_X509_num(contents->others.get()); ++i) {
    others.push_back(certificateDer(sk_X509_value(contents->others.get(), i)));
  }
  // The chain follows the end entity in this order: intermediate first, then root.
  EXPECT_EQ(others, (std::vector<std::string>{certificateDer(chain_.intermediate.get()),
                                              certificateDer(chain_.root.get())}));
}

TEST_F(UserCertBackupTest, AfterARenewalTheCurrentCertificateIsBackedUp) {
  // The older certificate of the same CA came into MY first, with a key of its own.
  const SimCert older = simCertFor("A123456789-00", "40", "N");
  // The gateway lists both certificates. Serial 40 is inactive and serial 41 is active.
  ASSERT_NO_FATAL_FAILURE(startWith(nlohmann::json::array({older.json, current_.json})));
  // The older certificate is added to MY before the current one, so both are there when the backup
  // runs.
  platform_.certStores.openSystemStore("MY")->addNewer({older.der, std::nullopt, "", older.keyPem});
  ASSERT_NO_FATAL_FAILURE(installUserCert(true));
  const std::string pfxPath = platform_.home.path("user.pfx");
  answerSaveDialog(pfxPath, "abcdefg1");
  std::string message;
  ASSERT_EQ(backupUserCert(context(), kUserId, message), 0);
  Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(pfxPath).value_or(""));
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), "abcdefg1");
  ASSERT_TRUE(contents && contents->certificate);
  // The backup holds serial 41, the one the gateway marks active, not the one added to MY first.
  EXPECT_EQ(certificateDer(contents->certificate.get()), current_.der);
}

TEST_F(UserCertBackupTest, CertificateWithoutItsKeyIsNoBackup) {
  ASSERT_NO_FATAL_FAILURE(startWith(nlohmann::json::array({current_.json})));
  ASSERT_NO_FATAL_FAILURE(installUserCert(false));
  const std::string pfxPath = platform_.home.path("user.pfx");
  answerSaveDialog(pfxPath, "abcdefg1");
  std::string message;
  // Without the key the call fails with 53201, even though the save dialog was answered, and no
  // file is written.
  EXPECT_EQ(backupUserCert(context(), kUserId, message), 53201);
  EXPECT_EQ(message, "<53201>取得私鑰失敗");
  EXPECT_FALSE(fs::exists(pfxPath));
}

}  // namespace
}  // namespace valo::test
