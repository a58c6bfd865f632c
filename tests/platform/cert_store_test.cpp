#include "platform/cert_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/openssl_ptr.h"
#include "platform/cert_chain.h"
#include "platform/linux/file_cert_store.h"
#include "support/temp_home.h"
#include "support/test_certs.h"

namespace valo::platform {
namespace {

using test::CertOptions;

unsigned modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

StoredCert stored(X509* cert) {
  StoredCert entry;
  entry.der = certificateDer(cert);
  return entry;
}

// One certificate of one issuer and serial, valid from `notBefore`.
std::string certFrom(const std::string& notBefore, const std::string& cn = "user") {
  CertOptions options;
  options.subject = {{"CN", cn}};
  options.issuer = {{"CN", "Issuer"}};
  options.subjectKey = test::testKey(0);
  options.issuerKey = test::testKey(1);
  options.serialHex = "1234";
  options.notBefore = notBefore;
  return certificateDer(test::makeCert(options).get());
}

std::vector<std::string> dersOf(CertStore& store) {
  std::vector<std::string> ders;
  for (const StoredCert& cert : store.certificates()) ders.push_back(cert.der);
  return ders;
}

class CertStoreTest : public ::testing::Test {
 protected:
  test::TempHome home;
  FileCertStores stores{home.valoHome()};
};

TEST(KeyContainerNameTest, IsAnUpperCaseUuidAndOnlySuchNamesAreAccepted) {
  const std::string name = newKeyContainerName();
  EXPECT_TRUE(isKeyContainerName(name)) << name;
  EXPECT_NE(name, newKeyContainerName());
  EXPECT_EQ(name[14], '4');
  for (const char* bad :
       {"", "../../etc/passwd", "0f8e1c2a-1111-4222-8333-444455556666",
        "0F8E1C2A-1111-4222-8333-44445555666", "{0F8E1C2A-1111-4222-8333-444455556666}"}) {
    EXPECT_FALSE(isKeyContainerName(bad)) << bad;
  }
}

TEST_F(CertStoreTest, KeyContainersArePrivateAndNeverOverwritten) {
  KeyContainers& keys = stores.keyContainers();
  const std::string name = newKeyContainerName();
  EXPECT_TRUE(keys.create(name, "first"));
  EXPECT_FALSE(keys.create(name, "second"));
  EXPECT_EQ(keys.read(name), "first");
  EXPECT_FALSE(keys.create("../escape", "x"));
  EXPECT_EQ(keys.read("../escape"), std::nullopt);
  EXPECT_EQ(modeOf(home.valoHome() + "/keys"), 0700u);
  EXPECT_EQ(modeOf(home.valoHome() + "/keys/" + name + ".pem"), 0600u);
}

// The add-newer disposition, the same for a memory store and a system store.
void checkAddNewer(CertStore& store) {
  const std::string older = certFrom("20240101000000Z");
  const std::string newer = certFrom("20250101000000Z");
  const std::string other = certFrom("20240101000000Z", "other");
  StoredCert first{older, std::nullopt, "first", ""};
  EXPECT_EQ(store.addNewer(first), AddOutcome::kAdded);
  X509Ptr unrelated = test::makeChain().root;
  EXPECT_EQ(store.addNewer(stored(unrelated.get())), AddOutcome::kAdded);
  EXPECT_EQ(store.addNewer(first), AddOutcome::kKept);
  // Same issuer and serial, not later: kept, whatever else differs.
  EXPECT_EQ(store.addNewer(StoredCert{other, std::nullopt, "", ""}), AddOutcome::kKept);
  EXPECT_EQ(dersOf(store), (std::vector<std::string>{older, certificateDer(unrelated.get())}));
  // Later notBefore: replaced in its place.
  EXPECT_EQ(store.addNewer(StoredCert{newer, std::nullopt, "newer", ""}), AddOutcome::kReplaced);
  EXPECT_EQ(store.addNewer(StoredCert{older, std::nullopt, "", ""}), AddOutcome::kKept);
  const std::vector<StoredCert> certs = store.certificates();
  ASSERT_EQ(certs.size(), 2u);
  EXPECT_EQ(certs[0].der, newer);
  EXPECT_EQ(certs[0].friendlyName, "newer");
  EXPECT_EQ(store.addNewer(StoredCert{"not a certificate", std::nullopt, "", ""}),
            AddOutcome::kFailed);
}

TEST_F(CertStoreTest, AddNewerInMemory) {
  MemoryCertStore store;
  checkAddNewer(store);
}

TEST_F(CertStoreTest, AddNewerInASystemStorePersistsPrivately) {
  std::unique_ptr<CertStore> ca = stores.openSystemStore("CA");
  ASSERT_NE(ca, nullptr);
  checkAddNewer(*ca);
  // A store opened afresh (as by another run) sees the same certificates in order.
  FileCertStores again(home.valoHome());
  std::unique_ptr<CertStore> reopened = again.openSystemStore("CA");
  EXPECT_EQ(dersOf(*reopened), dersOf(*ca));
  EXPECT_EQ(reopened->certificates()[0].friendlyName, "newer");
  const std::string folder = home.valoHome() + "/certstores/CA";
  EXPECT_EQ(modeOf(folder), 0700u);
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_EQ(modeOf(entry.path().string()), 0600u);
    ++files;
  }
  // Two certificates with their properties and the writers' lock, no temporary files.
  EXPECT_EQ(files, 5u);
  EXPECT_EQ(stores.openSystemStore("OTHER"), nullptr);
}

// A replacement cut short after the new certificate's files were in place, before the old
// one's were removed: the store shows the new one alone, and the next write tidies up.
TEST_F(CertStoreTest, AnInterruptedReplacementShowsTheNewCertificateAlone) {
  namespace fs = std::filesystem;
  const std::string older = certFrom("20240101000000Z");
  const std::string newer = certFrom("20250101000000Z");
  FileCertStore finished(home.path("finished"), nullptr);
  ASSERT_EQ(finished.addNewer(StoredCert{older, std::nullopt, "", ""}), AddOutcome::kAdded);
  ASSERT_EQ(finished.addNewer(StoredCert{newer, std::nullopt, "", ""}), AddOutcome::kReplaced);
  std::unique_ptr<CertStore> ca = stores.openSystemStore("CA");
  ASSERT_EQ(ca->addNewer(StoredCert{older, std::nullopt, "", ""}), AddOutcome::kAdded);
  const std::string folder = home.valoHome() + "/certstores/CA";
  for (const char* suffix : {".props", ".der"}) {
    const std::string name = sha1Thumbprint(newer) + suffix;
    fs::copy_file(home.path("finished/" + name), folder + "/" + name);
  }
  // Leftovers of writes killed earlier: a temporary file, properties without a certificate.
  std::ofstream(folder + "/.0123.der.Ab12Cd") << "partial";
  std::ofstream(folder + "/0123.props") << "order=7\n";

  EXPECT_EQ(dersOf(*ca), std::vector<std::string>{newer});
  X509Ptr unrelated = test::makeChain().root;
  EXPECT_EQ(ca->addNewer(stored(unrelated.get())), AddOutcome::kAdded);
  EXPECT_EQ(dersOf(*ca), (std::vector<std::string>{newer, certificateDer(unrelated.get())}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected = {".lock"};
  for (const std::string& der : {newer, certificateDer(unrelated.get())}) {
    expected.push_back(sha1Thumbprint(der) + ".der");
    expected.push_back(sha1Thumbprint(der) + ".props");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
}

TEST_F(CertStoreTest, PropertiesPersistAndAKeyIsAttachedToAKeptCertificate) {
  std::unique_ptr<CertStore> my = stores.openSystemStore("MY");
  const std::string der = certFrom("20240101000000Z");
  ASSERT_EQ(my->addNewer(StoredCert{der, std::nullopt, "", ""}), AddOutcome::kAdded);
  const KeyProviderInfo info{newKeyContainerName(), kEnhancedProviderName, 1, 0, 1};
  EXPECT_EQ(my->addNewer(StoredCert{der, info, "Name\nwith \\ break", ""}), AddOutcome::kKept);
  FileCertStores again(home.valoHome());
  const std::vector<StoredCert> certs = again.openSystemStore("MY")->certificates();
  ASSERT_EQ(certs.size(), 1u);
  EXPECT_EQ(certs[0].keyProvider, info);
  EXPECT_EQ(certs[0].friendlyName, "Name\nwith \\ break");
  // A certificate that has its key keeps it.
  const KeyProviderInfo otherKey{newKeyContainerName(), kEnhancedProviderName, 1, 0, 1};
  EXPECT_EQ(my->addNewer(StoredCert{der, otherKey, "", ""}), AddOutcome::kKept);
  EXPECT_EQ(my->certificates()[0].keyProvider, info);
}

TEST_F(CertStoreTest, AKeyCarriedInMemoryGetsANewContainerInMyOnly) {
  test::TestChain chain = test::makeChain();
  StoredCert withKey = stored(chain.endEntity.get());
  withKey.privateKeyPem = privateKeyToPem(chain.endEntityKey);

  MemoryCertStore memory;
  memory.addNewer(withKey);
  EXPECT_EQ(memory.certificates()[0].privateKeyPem, withKey.privateKeyPem);
  EXPECT_FALSE(std::filesystem::exists(home.valoHome() + "/keys"));

  std::unique_ptr<CertStore> ca = stores.openSystemStore("CA");
  ca->addNewer(withKey);
  EXPECT_FALSE(ca->certificates()[0].hasKey());

  std::unique_ptr<CertStore> my = stores.openSystemStore("MY");
  ASSERT_EQ(my->addNewer(withKey), AddOutcome::kAdded);
  const StoredCert inMy = my->certificates()[0];
  ASSERT_TRUE(inMy.keyProvider.has_value());
  EXPECT_TRUE(inMy.privateKeyPem.empty());
  EXPECT_TRUE(isKeyContainerName(inMy.keyProvider->container));
  EXPECT_EQ(inMy.keyProvider->providerName, kEnhancedProviderName);
  EXPECT_EQ(inMy.keyProvider->keySpec, kAtKeyExchange);
  EXPECT_EQ(stores.keyContainers().read(inMy.keyProvider->container), withKey.privateKeyPem);
}

TEST_F(CertStoreTest, ChainsAreBuiltFromTheStoresIgnoringTrustAndDates) {
  test::TestChain chain = test::makeChain();
  // An expired intermediate still links.
  CertOptions stale;
  stale.subject = {{"CN", "Stale CA"}};
  stale.issuer = {{"C", "TW"}, {"O", "Test Org"}, {"CN", "Test Root CA"}};
  stale.subjectKey = test::testKey(3);
  stale.issuerKey = test::testKey(0);
  stale.constraints = CertOptions::Constraints::kCa;
  stale.notBefore = "20000101000000Z";
  stale.notAfter = "20010101000000Z";
  X509Ptr staleCa = test::makeCert(stale);
  CertOptions user;
  user.subject = {{"CN", "user"}};
  user.issuer = stale.subject;
  user.subjectKey = test::testKey(2);
  user.issuerKey = test::testKey(3);
  X509Ptr userCert = test::makeCert(user);

  stores.openSystemStore("ROOT")->addNewer(stored(chain.root.get()));
  stores.openSystemStore("CA")->addNewer(stored(chain.intermediate.get()));
  stores.openSystemStore("CA")->addNewer(stored(staleCa.get()));
  const std::vector<std::string> pool = chainCandidates(stores, home.path("no-bundle.pem"));
  EXPECT_EQ(buildCertChain(certificateDer(chain.endEntity.get()), pool),
            (std::vector<std::string>{certificateDer(chain.endEntity.get()),
                                      certificateDer(chain.intermediate.get()),
                                      certificateDer(chain.root.get())}));
  EXPECT_EQ(buildCertChain(certificateDer(userCert.get()), pool).size(), 3u);
  // A certificate whose issuer is missing is a chain of one.
  EXPECT_EQ(buildCertChain(certificateDer(chain.endEntity.get()), {}).size(), 1u);
  EXPECT_TRUE(buildCertChain("junk", pool).empty());
}

}  // namespace
}  // namespace valo::platform
