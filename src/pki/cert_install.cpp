/*
 * Installs the certificates of a Base64 PKCS#7 chain into the system store their role selects, and
 * finds and signs with a certificate from MY. installCertChain decodes the message, walks its
 * certificate list, asks certRole for each certificate's role and storeOfRole for the store; end
 * entities pass through linkKey first, so key-provider data and friendly name travel in the same
 * StoredCert that is added. signWithMyCert goes through findMyCert, reads the PEM key from the
 * container named by the found certificate's keyProvider and gives certificate and key to
 * signPkcs7Sha1.
 */
#include "pki/cert_install.h"

#include <openssl/pkcs7.h>

#include <memory>
#include <vector>

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "pki/cert_role.h"
#include "pki/cert_search.h"
#include "pki/key_record.h"
#include "pki/pkcs7_sign.h"
#include "pki/x500_name.h"

namespace valo {
namespace {

// Any role but ROOT and CA, "EE" included, goes to MY.
const char* storeOfRole(const std::string& role) {
  if (role == "ROOT") return "ROOT";
  if (role == "CA") return "CA";
  return "MY";
}

// Ties an end-entity certificate to the key container its KeyRecord names. Stops quietly
// at the first step that fails, keeping what was set before it.
void linkKey(platform::CertStores& stores, platform::Registry& registry, X509* cert,
             platform::StoredCert& stored) {
  // The public-key blob is the registry lookup key; a key that cannot be encoded links nothing.
  const std::string blob = publicKeyBlob(X509_get0_pubkey(cert));
  KeyRecord record;
  if (blob.empty() || findKeyRecord(registry, blob, record) != code::kSuccess) return;
  stored.keyProvider = record;
  // keyProvider stays set even when the container cannot be read; only the friendly name depends
  // on it.
  if (!stores.keyContainers().read(record.container)) return;
  stored.friendlyName = firstNameEntryText(X509_get_subject_name(cert), NID_commonName);
}

}  // namespace

int installCertChain(platform::CertStores& stores, platform::Registry& registry,
                     const std::string& chain) {
  const std::vector<uint8_t> der = base64DecodeAll(chain);
  if (der.empty()) return 53103;
  const unsigned char* cursor = der.data();
  // d2i_PKCS7 reads a single message; bytes after it are not examined.
  Pkcs7Ptr message(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  if (!message) return 53103;
  // d.sign is checked before its certificate list is read.
  if (!PKCS7_type_is_signed(message.get()) || message->d.sign == nullptr) return 53105;
  STACK_OF(X509)* certs = message->d.sign->cert;
  int result = code::kSuccess;
  // A null certificate list runs the loop zero times and leaves result at success.
  for (int i = 0; i < (certs == nullptr ? 0 : sk_X509_num(certs)); ++i) {
    X509* cert = sk_X509_value(certs, i);
    platform::StoredCert stored;
    stored.der = certificateDer(cert);
    // A certificate that cannot be re-encoded is skipped without affecting the result.
    if (stored.der.empty()) continue;
    const std::string role = certRole(cert);
    if (role == "EE") linkKey(stores, registry, cert, stored);
    // A store that cannot be opened or written does not stop the other certificates, but
    // the chain is not reported installed.
    std::unique_ptr<platform::CertStore> store = stores.openSystemStore(storeOfRole(role));
    // Only kFailed counts as a failure; every other add outcome lets the chain still be reported
    // installed.
    if (!store || store->addNewer(stored) == platform::AddOutcome::kFailed) {
      result = code::kStoreOpenFailed;
    }
  }
  return result;
}

int findMyCert(platform::CertStores& stores, const std::string& issuer, const std::string& serial,
               platform::StoredCert& found) {
  std::unique_ptr<platform::CertStore> my = stores.openSystemStore("MY");
  if (!my) return code::kStoreOpenFailed;
  return findCertByIssuerSerial(my.get(), issuer, serial, found);
}

int signWithMyCert(platform::CertStores& stores, const std::string& issuer,
                   const std::string& serial, std::string_view data, std::string& signature) {
  platform::StoredCert found;
  if (const int result = findMyCert(stores, issuer, serial, found); result != code::kSuccess) {
    return result;
  }
  std::optional<std::string> pem;
  // Without keyProvider, pem stays empty, key becomes null and the result is 53201.
  if (found.keyProvider) pem = stores.keyContainers().read(found.keyProvider->container);
  EvpPkeyPtr key = pem ? privateKeyFromPem(*pem) : nullptr;
  X509Ptr cert = certificateFromDer(found.der);
  if (!key || !cert) return 53201;
  std::string der;
  switch (signPkcs7Sha1(cert.get(), key.get(), data, der)) {
    case SignOutcome::kOk:
      signature = base64Encode(der);
      return code::kSuccess;
    case SignOutcome::kKeyMismatch:
      return 53201;
    case SignOutcome::kSignFailed:
      // Falls out of the switch to the generic signing failure.
      break;
  }
  return 53205;
}

}  // namespace valo
