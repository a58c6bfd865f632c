// Importing PFX files into the user's stores, from a known file, through the load dialog
// and through the temporary PFX of a store install, on real files in a temporary home.
#include "ops/user_cert_import.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "pki/pfx_file.h"
#include "support/test_certs.h"
#include "support/test_platform.h"

namespace valo {
namespace {

namespace fs = std::filesystem;
using Answer = platform::ScriptedUi::DialogAnswer;

class UserCertImportTest : public ::testing::Test {
 protected:
  UserCertImportTest() : context_(platform_.services(), GatewayEndpoint{}) {
    // A loaded configuration, so nothing asks the (absent) gateway.
    context_.config.set("env.userPrivateKeyFolder", keyFolder());
    context_.config.set("env.userPfxFilePath", "");
    fs::create_directories(keyFolder());
  }

  std::string keyFolder() const { return platform_.home.path("keys"); }
  std::string stateTmp() const { return platform_.home.valoHome() + "/tmp"; }
  std::string der(X509* cert) const { return certificateDer(cert); }

  // A PFX of the whole chain (end entity with its key, intermediate, root).
  std::string writeChainPfx(const std::string& password) {
    const std::string path = platform_.home.path("chain.pfx");
    EXPECT_EQ(writePfxFile(test::pkcs7ChainBase64({chain_.root.get(), chain_.intermediate.get(),
                                                   chain_.endEntity.get()}),
                           privateKeyToPem(chain_.endEntityKey), path, password),
              0);
    return path;
  }

  std::vector<std::string> storeDers(const std::string& name) {
    std::vector<std::string> ders;
    for (const auto& cert : platform_.certStores.openSystemStore(name)->certificates()) {
      ders.push_back(cert.der);
    }
    return ders;
  }
  size_t keyContainerCount() const {
    const fs::path folder = platform_.home.valoHome() + "/keys";
    if (!fs::exists(folder)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {}));
  }
  // The end entity in MY, whose key container must hold the chain's end-entity key.
  void expectEndEntityWithKeyInMy() {
    const auto my = platform_.certStores.openSystemStore("MY")->certificates();
    ASSERT_EQ(my.size(), 1u);
    EXPECT_EQ(my[0].der, der(chain_.endEntity.get()));
    ASSERT_TRUE(my[0].keyProvider.has_value());
    const std::optional<std::string> pem =
        platform_.certStores.keyContainers().read(my[0].keyProvider->container);
    ASSERT_TRUE(pem.has_value());
    EXPECT_EQ(EVP_PKEY_eq(privateKeyFromPem(*pem).get(), chain_.endEntityKey), 1);
  }
  bool stateTmpEmpty() const { return !fs::exists(stateTmp()) || fs::is_empty(stateTmp()); }

  test::TestPlatform platform_;
  Context context_;
  test::TestChain chain_ = test::makeChain();
};

TEST_F(UserCertImportTest, FillsTheThreeStoresByRoleAndAgainChangesNothing) {
  const std::string path = writeChainPfx("abcdefg1");
  std::string message = "stale";
  ASSERT_EQ(importUserCert(context_, path, "abcdefg1", message), 0);
  EXPECT_EQ(message, "");
  ASSERT_NO_FATAL_FAILURE(expectEndEntityWithKeyInMy());
  EXPECT_EQ(storeDers("CA"), std::vector<std::string>{der(chain_.intermediate.get())});
  EXPECT_EQ(storeDers("ROOT"), std::vector<std::string>{der(chain_.root.get())});
  EXPECT_EQ(keyContainerCount(), 1u);
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());

  ASSERT_EQ(importUserCert(context_, path, "abcdefg1", message), 0);
  ASSERT_NO_FATAL_FAILURE(expectEndEntityWithKeyInMy());
  EXPECT_EQ(storeDers("CA").size(), 1u);
  EXPECT_EQ(storeDers("ROOT").size(), 1u);
  EXPECT_EQ(keyContainerCount(), 1u);
}

TEST_F(UserCertImportTest, KnownFileWithoutItsPasswordAsksThroughTheLoadDialog) {
  const std::string path = writeChainPfx("abcdefg1");
  context_.config.set("env.userPfxFilePath", path);
  std::string message;
  // The page's import: no path, no password. Cancelled first, then the password typed.
  EXPECT_EQ(importUserCert(context_, "", "", message), code::kUserCancelled);
  EXPECT_EQ(message, "<53401>使用者按下「取消」鍵或關閉視窗");
  EXPECT_TRUE(storeDers("MY").empty());

  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", "abcdefg1"}}});
  ASSERT_EQ(importUserCert(context_, "", "", message), 0);
  ASSERT_NO_FATAL_FAILURE(expectEndEntityWithKeyInMy());
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 2u);
  EXPECT_EQ(platform_.ui.dialogCalls()[1].initialValues.at("path"), path);
  EXPECT_EQ(context_.config.get("env.userPfxFilePwd"), "abcdefg1");
}

TEST_F(UserCertImportTest, StoreThatCannotOpenIsReported) {
  const std::string path = writeChainPfx("abcdefg1");
  fs::create_directories(platform_.home.valoHome() + "/certstores");
  std::ofstream(platform_.home.valoHome() + "/certstores/CA") << "in the way";
  std::string message;
  EXPECT_EQ(importUserCert(context_, path, "abcdefg1", message), 54507);
  EXPECT_EQ(message, "<54507>開啟 CA 憑證儲存區失敗");
}

// A store that opens but cannot take its certificate: the import goes on with the others
// and reports that store's code, never 0 over an unchanged store. (A folder in place of the
// store's lock file, or a file in place of the key folder, refuse writes even to root.)
TEST_F(UserCertImportTest, StoreThatCannotBeWrittenIsReported) {
  const std::string path = writeChainPfx("abcdefg1");
  const std::string stores = platform_.home.valoHome() + "/certstores";
  fs::create_directories(stores + "/CA/.lock");
  std::string message;
  EXPECT_EQ(importUserCert(context_, path, "abcdefg1", message), 54507);
  EXPECT_EQ(message, "<54507>開啟 CA 憑證儲存區失敗");
  EXPECT_TRUE(storeDers("CA").empty());
  ASSERT_NO_FATAL_FAILURE(expectEndEntityWithKeyInMy());
  EXPECT_EQ(storeDers("ROOT"), std::vector<std::string>{der(chain_.root.get())});

  // The key container cannot be made: MY stays without the certificate.
  fs::remove_all(stores);
  fs::remove_all(platform_.home.valoHome() + "/keys");
  std::ofstream(platform_.home.valoHome() + "/keys") << "in the way";
  EXPECT_EQ(importUserCert(context_, path, "abcdefg1", message), 54509);
  EXPECT_EQ(message, "<54509>開啟憑證儲存區失敗");
  EXPECT_TRUE(storeDers("MY").empty());
  EXPECT_EQ(storeDers("CA"), std::vector<std::string>{der(chain_.intermediate.get())});
}

TEST_F(UserCertImportTest, TemporaryPfxInstallsAndLeavesNothingBehind) {
  std::ofstream(keyFolder() + "/other.p8") << privateKeyToPem(test::testKey(0));
  const std::string certText = base64Encode(der(chain_.endEntity.get()));
  std::string message;

  // No key file fits: nothing installed, no temporary file left.
  EXPECT_EQ(installCertViaTempPfx(context_, certText, message), 1);
  EXPECT_EQ(message, "<1>不明的錯誤");
  EXPECT_TRUE(stateTmpEmpty());
  EXPECT_TRUE(storeDers("MY").empty());

  std::ofstream(keyFolder() + "/mine.p8") << privateKeyToPem(chain_.endEntityKey);
  ASSERT_EQ(installCertViaTempPfx(context_, certText, message), 0);
  EXPECT_EQ(message, "");
  ASSERT_NO_FATAL_FAILURE(expectEndEntityWithKeyInMy());
  // The temporary file lived in the state root's own folder, not in the shared one.
  EXPECT_TRUE(fs::is_directory(stateTmp()));
  EXPECT_EQ(fs::status(stateTmp()).permissions(), fs::perms(0700));
  EXPECT_TRUE(stateTmpEmpty());
  EXPECT_TRUE(fs::is_empty(platform_.home.tmp()));
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
}

TEST_F(UserCertImportTest, TemporaryPfxIsRemovedWhenTheImportFails) {
  std::ofstream(keyFolder() + "/mine.p8") << privateKeyToPem(chain_.endEntityKey);
  fs::create_directories(platform_.home.valoHome() + "/certstores");
  std::ofstream(platform_.home.valoHome() + "/certstores/MY") << "in the way";
  std::string message;
  EXPECT_EQ(installCertViaTempPfx(context_, base64Encode(der(chain_.endEntity.get())), message),
            54509);
  EXPECT_EQ(message, "<54509>開啟憑證儲存區失敗");
  EXPECT_TRUE(fs::is_directory(stateTmp()));
  EXPECT_TRUE(stateTmpEmpty());
}

}  // namespace
}  // namespace valo
