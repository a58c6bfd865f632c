/*
 * Makes certificates with chosen validity dates for the expiry check and stores them in a PFX file
 * or in the store MY. makeHeldCert converts its time points with asn1TimeOf before calling
 * makeCert. writeHeldPfx pairs the certificate with testKey(keyIndex), so that index must be the
 * one the certificate was made on.
 */
#include "support/held_certs.h"

#include <ctime>
#include <stdexcept>

#include "core/file_util.h"
#include "platform/pkcs12.h"
#include "support/test_certs.h"
#include "support/test_util.h"

namespace valo::test {

std::string asn1TimeOf(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  // UTC, not local time, so TZ has no effect: 2030-06-01 00:00 UTC gives 20300601000000Z, 15
  // characters, which makeCert takes as GeneralizedTime.
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof(text), "%Y%m%d%H%M%SZ", &utc);
  return text;
}

X509Ptr makeHeldCert(const std::string& cn, const std::string& serialHex,
                     std::chrono::system_clock::time_point notBefore,
                     std::chrono::system_clock::time_point notAfter, int keyIndex) {
  CertOptions options;
  options.subject = {{"CN", cn}, {"O", "Test Brokerage"}, {"C", "TW"}};
  options.serialHex = serialHex;
  options.subjectKey = testKey(keyIndex);
  options.notBefore = asn1TimeOf(notBefore);
  options.notAfter = asn1TimeOf(notAfter);
  return makeCert(options);
}

void writeHeldPfx(const std::string& path, X509* cert, const std::string& password, int keyIndex) {
  Pkcs12Ptr pfx = platform::createLegacyPfx(password, "held", testKey(keyIndex), cert, nullptr);
  if (!pfx) throw std::runtime_error("cannot make the PFX for " + path);
  createParentFolders(path);
  writeTextFile(path, platform::encodePkcs12(pfx.get()));
}

void addToMy(platform::CertStores& stores, X509* cert) {
  std::unique_ptr<platform::CertStore> my = stores.openSystemStore("MY");
  // A missing store and a failed add both throw; any other outcome of addNewer counts as success.
  if (!my || my->addNewer(platform::StoredCert{certificateDer(cert), std::nullopt, "", ""}) ==
                 platform::AddOutcome::kFailed) {
    throw std::runtime_error("cannot add to MY");
  }
}

}  // namespace valo::test
