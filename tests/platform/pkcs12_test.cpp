#include "platform/pkcs12.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/code_page.h"
#include "platform/linux/file_cert_store.h"
#include "support/temp_home.h"
#include "support/test_certs.h"

namespace valo::platform {
namespace {

constexpr uint32_t kWithOverwrite = kPkcs12AllowOverwriteKey | kCryptUserKeyset | kCryptExportable;
constexpr uint32_t kWithoutOverwrite = kCryptUserKeyset | kCryptExportable;

class Pkcs12Test : public ::testing::Test {
 protected:
  // A PFX of the test chain's end entity with its key and the two CA certificates.
  std::string chainPfx(const std::string& password) {
    X509StackPtr others(sk_X509_new_null());
    sk_X509_push(others.get(), chain.intermediate.get());
    sk_X509_push(others.get(), chain.root.get());
    Pkcs12Ptr pfx = createLegacyPfx(password, "friendly", chain.endEntityKey, chain.endEntity.get(),
                                    others.get());
    sk_X509_zero(others.get());  // the chain owns the certificates
    return pfx ? encodePkcs12(pfx.get()) : std::string();
  }

  test::TempHome home;
  test::TestChain chain = test::makeChain();
  FileCertStores stores{home.valoHome()};
};

TEST_F(Pkcs12Test, ImportGivesAMemoryStoreWithTheKeyInMemoryForBothFlagSets) {
  const std::string der = chainPfx("pw");
  for (uint32_t flags : {kWithOverwrite, kWithoutOverwrite}) {
    std::unique_ptr<MemoryCertStore> imported = importPfx(der, "pw", flags);
    ASSERT_NE(imported, nullptr);
    const std::vector<StoredCert> certs = imported->certificates();
    ASSERT_EQ(certs.size(), 3u);
    EXPECT_EQ(certs[0].der, certificateDer(chain.endEntity.get()));
    EXPECT_EQ(certs[0].friendlyName, "friendly");
    EvpPkeyPtr key = privateKeyFromPem(certs[0].privateKeyPem);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(key.get(), chain.endEntityKey), 1);
    EXPECT_FALSE(certs[1].hasKey());
  }
  EXPECT_EQ(importPfx(der, "wrong", kWithOverwrite), nullptr);
  EXPECT_EQ(importPfx(der, "pw", kCryptExportable), nullptr);  // not a flag set we know
  EXPECT_EQ(importPfx("junk", "pw", kWithOverwrite), nullptr);
  // Nothing was saved.
  EXPECT_FALSE(std::filesystem::exists(home.valoHome() + "/keys"));
}

TEST_F(Pkcs12Test, ImportIntoMyNeverOverwritesAContainer) {
  const std::string der = chainPfx("pw");
  std::unique_ptr<CertStore> my = stores.openSystemStore("MY");
  std::vector<std::string> containers;
  for (int round = 0; round < 2; ++round) {
    // A second import of the same certificate keeps the first one and its key link.
    for (const StoredCert& cert : importPfx(der, "pw", kWithOverwrite)->certificates()) {
      my->addNewer(cert);
    }
    containers.push_back(my->certificates()[0].keyProvider->container);
  }
  EXPECT_EQ(containers[0], containers[1]);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.valoHome() + "/keys")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST_F(Pkcs12Test, ExportCarriesTheKeyFromItsContainer) {
  std::unique_ptr<CertStore> my = stores.openSystemStore("MY");
  for (const StoredCert& cert : importPfx(chainPfx("pw"), "pw", kWithOverwrite)->certificates()) {
    my->addNewer(cert);
  }
  std::string der;
  ASSERT_EQ(exportPfx(my->certificates(), stores.keyContainers(), "new pw", der),
            PfxExportResult::kOk);
  Pkcs12Ptr pfx = decodePkcs12(der);
  std::optional<PfxContents> contents = parsePfx(pfx.get(), "new pw");
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(EVP_PKEY_eq(contents->key.get(), chain.endEntityKey), 1);
  EXPECT_EQ(X509_cmp(contents->certificate.get(), chain.endEntity.get()), 0);
  EXPECT_EQ(sk_X509_num(contents->others.get()), 2);

  // No key to read: no PFX.
  std::vector<StoredCert> withoutKeys = my->certificates();
  withoutKeys[0].keyProvider->container = newKeyContainerName();
  der.clear();
  EXPECT_EQ(exportPfx(withoutKeys, stores.keyContainers(), "pw", der),
            PfxExportResult::kKeyUnreadable);
  withoutKeys[0].keyProvider.reset();
  EXPECT_EQ(exportPfx(withoutKeys, stores.keyContainers(), "pw", der),
            PfxExportResult::kKeyUnreadable);
  EXPECT_TRUE(der.empty());
}

TEST_F(Pkcs12Test, PasswordsOpenInTheirForms) {
  // Empty: written as the empty text, read as that or as no password.
  const std::string empty = chainPfx("");
  EXPECT_TRUE(parsePfx(decodePkcs12(empty).get(), "").has_value());
  Pkcs12Ptr noPassword(PKCS12_create(nullptr, nullptr, chain.endEntityKey, chain.endEntity.get(),
                                     nullptr, 0, 0, 0, 0, 0));
  ASSERT_NE(noPassword, nullptr);
  EXPECT_TRUE(parsePfx(noPassword.get(), "").has_value());
  EXPECT_FALSE(parsePfx(noPassword.get(), "x").has_value());

  // A non-ASCII password: UTF-16 as written by everyone; also the older form, its CP950
  // bytes each taken as one UTF-16 unit (a text of those characters gives it to OpenSSL).
  const std::string password = "憑證密碼";
  EXPECT_TRUE(parsePfx(decodePkcs12(chainPfx(password)).get(), password).has_value());
  const std::string big5 = utf8ToCodePage(password, "CP950").value();
  const std::string widened = codePageToUtf8(big5, "ISO-8859-1").value();
  EXPECT_TRUE(parsePfx(decodePkcs12(chainPfx(widened)).get(), password).has_value());
  EXPECT_FALSE(parsePfx(decodePkcs12(chainPfx(widened)).get(), "憑證").has_value());
}

}  // namespace
}  // namespace valo::platform
