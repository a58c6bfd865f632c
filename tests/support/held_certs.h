#ifndef VALO_TESTS_SUPPORT_HELD_CERTS_H_
#define VALO_TESTS_SUPPORT_HELD_CERTS_H_

#include <chrono>
#include <string>

#include "core/openssl_ptr.h"
#include "platform/cert_store.h"

namespace valo::test {

// Certificates a user holds, for the expiry check: made with given dates, put in the
// store MY or in a PFX file.

// A GeneralizedTime text ("20300601000000Z") of `time`.
std::string asn1TimeOf(std::chrono::system_clock::time_point time);

// A self-signed end-entity certificate with subject CN `cn`, serial `serialHex`, valid
// from `notBefore` to `notAfter`, on test key `keyIndex`.
X509Ptr makeHeldCert(const std::string& cn, const std::string& serialHex,
                     std::chrono::system_clock::time_point notBefore,
                     std::chrono::system_clock::time_point notAfter, int keyIndex = 2);

// Writes `cert` with test key `keyIndex` as a PFX at `path` (folders created).
void writeHeldPfx(const std::string& path, X509* cert, const std::string& password,
                  int keyIndex = 2);

// Adds `cert` (without a key) to the store MY.
void addToMy(platform::CertStores& stores, X509* cert);

}  // namespace valo::test

#endif  // VALO_TESTS_SUPPORT_HELD_CERTS_H_
