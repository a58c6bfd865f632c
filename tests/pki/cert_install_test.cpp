/*
 * Tests installing a base64 PKCS#7 chain into the file-backed MY, CA and ROOT stores. It checks
 * how an installed end-entity certificate is linked to a key container made by a key request, and
 * how such a certificate is found and used to sign. Each test runs on a fresh TestPlatform home.
 * storeListing flattens all three stores into one line per certificate, so a whole result is
 * checked with a single comparison.
 */
#include "pki/cert_install.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "pki/key_request.h"
#include "platform/linux/file_cert_store.h"
#include "support/test_certs.h"
#include "support/test_platform.h"

namespace valo {
namespace {

// Issuer text under which findMyCert and signWithMyCert look up the end-entity certificates of
// these tests.
constexpr const char* kIssuer = "CN=Test CA, OU=Unit, O=Org, C=TW";

class CertInstallTest : public ::testing::Test {
 protected:
  // Every store's certificates, as CNs with their friendly name and key link.
  std::vector<std::string> storeListing() {
    std::vector<std::string> lines;
    // The stores are always listed in the order MY, CA, ROOT, so the expected vectors follow that
    // order.
    for (const char* name : {"MY", "CA", "ROOT"}) {
      for (const platform::StoredCert& cert : stores.openSystemStore(name)->certificates()) {
        X509Ptr parsed = certificateFromDer(cert.der);
        lines.push_back(std::string(name) + ": " + test::commonNameOf(parsed.get()) + " [" +
                        cert.friendlyName + "] " +
                        (cert.keyProvider ? cert.keyProvider->container : "no key"));
      }
    }
    return lines;
  }

  test::TestPlatform platform;
  platform::FileCertStores stores{platform.home.valoHome()};
  test::TestChain chain = test::makeChain();
};

// The end entity goes into MY, the intermediate into CA and the root into ROOT, whatever their
// order in the bundle. A second install of the same chain adds no duplicates.
TEST_F(CertInstallTest, EachCertificateLandsInTheStoreOfItsRoleInAnyOrder) {
  const std::string text =
      test::pkcs7ChainBase64({chain.endEntity.get(), chain.root.get(), chain.intermediate.get()});
  ASSERT_EQ(installCertChain(stores, platform.registry, text), 0);
  const std::vector<std::string> expected = {"MY: A123456789-00 [] no key", "CA: Test CA [] no key",
                                             "ROOT: Test Root CA [] no key"};
  EXPECT_EQ(storeListing(), expected);
  // Again, in another order and wrapped in lines: nothing changes.
  std::string wrapped;
  const std::string reordered =
      test::pkcs7ChainBase64({chain.root.get(), chain.intermediate.get(), chain.endEntity.get()});
  // The base64 is cut into 64-character lines ending in CRLF, to show that line breaks in the
  // input are accepted.
  for (size_t i = 0; i < reordered.size(); i += 64) wrapped += reordered.substr(i, 64) + "\r\n";
  ASSERT_EQ(installCertChain(stores, platform.registry, wrapped), 0);
  EXPECT_EQ(storeListing(), expected);
}

// A store that cannot be written (a folder in place of its lock file refuses even root) or
// opened: the others still get their certificates, and the chain is not reported installed.
TEST_F(CertInstallTest, AStoreThatCannotTakeItsCertificateFailsTheInstall) {
  const std::string text =
      test::pkcs7ChainBase64({chain.endEntity.get(), chain.intermediate.get(), chain.root.get()});
  const std::string folder = platform.home.valoHome() + "/certstores";
  std::filesystem::create_directories(folder + "/MY/.lock");
  // MY cannot take its certificate, so the result is 53001 even though CA and ROOT were filled.
  EXPECT_EQ(installCertChain(stores, platform.registry, text), 53001);
  EXPECT_EQ(storeListing(),
            (std::vector<std::string>{"CA: Test CA [] no key", "ROOT: Test Root CA [] no key"}));

  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // A plain file in place of the ROOT store makes that store fail to open; MY and CA still receive
  // exactly one certificate each.
  std::ofstream(folder + "/ROOT") << "in the way";
  EXPECT_EQ(installCertChain(stores, platform.registry, text), 53001);
  EXPECT_EQ(stores.openSystemStore("MY")->certificates().size(), 1u);
  EXPECT_EQ(stores.openSystemStore("CA")->certificates().size(), 1u);
}

// Empty text, text with characters outside base64, and valid base64 of something that is not
// PKCS#7 all give 53103, and nothing is installed.
TEST_F(CertInstallTest, UndecodableChainsFail) {
  EXPECT_EQ(installCertChain(stores, platform.registry, ""), 53103);
  EXPECT_EQ(installCertChain(stores, platform.registry, "-- !! ==\r\n"), 53103);
  // Base64 of something that is not a PKCS#7 message is no silent success.
  EXPECT_EQ(installCertChain(stores, platform.registry, base64Encode("not a message")), 53103);
  EXPECT_TRUE(storeListing().empty());
}

TEST_F(CertInstallTest, EndEntityIsLinkedToItsKeyAndSigns) {
  // A key pair in a container with its record, and a certificate issued for it.
  const KeyRequest request = createCspKeyRequest(platform.registry, platform.clock,
                                                 stores.keyContainers(), "A123456789-00", 2048);
  ASSERT_EQ(request.code, 0);
  const std::vector<uint8_t> der = base64DecodeAll(request.request);
  const unsigned char* cursor = der.data();
  X509ReqPtr parsed(d2i_X509_REQ(nullptr, &cursor, static_cast<long>(der.size())));
  test::CertOptions options;
  options.subject = {{"C", "TW"}, {"CN", "A123456789-00"}};
  options.issuer = {{"CN", "Test CA"}, {"OU", "Unit"}, {"O", "Org"}, {"C", "TW"}};
  options.subjectKey = X509_REQ_get0_pubkey(parsed.get());
  options.issuerKey = test::testKey(1);
  options.serialHex = "0C0FFEE0";
  X509Ptr issued = test::makeCert(options);
  // Only the issued certificate and the intermediate are sent, with no root.
  ASSERT_EQ(installCertChain(stores, platform.registry,
                             test::pkcs7ChainBase64({issued.get(), chain.intermediate.get()})),
            0);
  const std::vector<platform::StoredCert> my = stores.openSystemStore("MY")->certificates();
  ASSERT_EQ(my.size(), 1u);
  ASSERT_TRUE(my[0].keyProvider.has_value());
  // The key link records these fixed provider values. The friendly name is A123456789-00, the name
  // given both to the key request and as the certificate's CN.
  EXPECT_EQ(my[0].keyProvider->providerName, "Microsoft Enhanced Cryptographic Provider v1.0");
  EXPECT_EQ(my[0].keyProvider->providerType, 1u);
  EXPECT_EQ(my[0].keyProvider->keySpec, 1u);
  EXPECT_EQ(my[0].keyProvider->flags, 0u);
  EXPECT_EQ(my[0].friendlyName, "A123456789-00");

  platform::StoredCert found;
  // The serial 0C0FFEE0 is looked up as "C0FFEE0", without its leading zero, the form that serial
  // text takes.
  EXPECT_EQ(findMyCert(stores, kIssuer, "C0FFEE0", found), 0);
  EXPECT_EQ(found.der, my[0].der);
  // The data has 12 bytes including an embedded NUL, so signing must take the whole string and not
  // stop at the NUL.
  const std::string data("renewal\0data", 12);
  std::string signature;
  ASSERT_EQ(signWithMyCert(stores, kIssuer, "C0FFEE0", data, signature), 0);
  // The signature comes back as a single base64 line with no CR or LF.
  EXPECT_EQ(signature.find_first_of("\r\n"), std::string::npos);
  const std::vector<uint8_t> signedBytes = base64DecodeAll(signature);
  const test::SignedDataCheck check =
      test::checkSignedData(std::string(signedBytes.begin(), signedBytes.end()));
  // The signed data verifies, embeds the content, uses SHA1, carries one certificate and has no
  // signed attributes.
  EXPECT_TRUE(check.verified);
  EXPECT_EQ(check.content, data);
  EXPECT_EQ(check.digest, "SHA1");
  EXPECT_EQ(check.certificates, 1);
  EXPECT_FALSE(check.signedAttributes);
}

// With no key record for its name, the end entity is installed without a key link. Signing with it
// gives 53201 and leaves the output untouched, while an unknown issuer and serial give 53005 from
// both lookups.
TEST_F(CertInstallTest, EndEntityWithoutKeyRecordIsInstalledWithoutKeyAndCannotSign) {
  ASSERT_EQ(
      installCertChain(stores, platform.registry, test::pkcs7ChainBase64({chain.endEntity.get()})),
      0);
  EXPECT_EQ(storeListing(), std::vector<std::string>{"MY: A123456789-00 [] no key"});
  std::string signature = "untouched";
  EXPECT_EQ(signWithMyCert(stores, kIssuer, "A1B", "data", signature), 53201);
  EXPECT_EQ(signature, "untouched");
  EXPECT_EQ(signWithMyCert(stores, "CN=Nobody", "FFFF", "data", signature), 53005);
  platform::StoredCert found;
  EXPECT_EQ(findMyCert(stores, "CN=Nobody", "FFFF", found), 53005);
}

}  // namespace
}  // namespace valo
