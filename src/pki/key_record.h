#ifndef VALO_PKI_KEY_RECORD_H_
#define VALO_PKI_KEY_RECORD_H_

#include <openssl/evp.h>

#include <string>

#include "platform/cert_store.h"
#include "platform/registry.h"

namespace valo {

// Where the records of generated keys live, under HKEY_CURRENT_USER; one sub-key per key
// container, named after it.
inline constexpr const char* kKeyRecordRoot = "Software\\NOSK\\VALO";

// The registry record of a generated key: which container holds the private key of a
// public key. Its fields are those of the key-provider property it becomes on the key's
// certificate.
using KeyRecord = platform::KeyProviderInfo;

// The RSA public key in the PUBLICKEYBLOB layout the records keep: BLOBHEADER (type 6,
// version 2, reserved 0, CALG_RSA_KEYX), RSAPUBKEY ("RSA1", bit length, public exponent),
// then the modulus, least significant byte first; all numbers little-endian. "" for a key
// that is not RSA.
std::string publicKeyBlob(EVP_PKEY* key);

// Writes the record of `container`: ProviderName, ProviderType (1), KeySpec (1),
// PublicKey and DateTime ("YYYY/MM/DD hh:mm:ss", local time, for information). False when
// any value could not be written.
bool writeKeyRecord(platform::Registry& registry, const std::string& container,
                    const std::string& blob, const std::string& dateTime);

// Finds the record whose PublicKey equals `blob` byte for byte; the first sub-key in
// enumeration order wins. 0 and `record` filled (flags 0; provider type and key kind
// only when stored as numbers, otherwise left as the caller set them); 52901 when the
// records' key does not exist; 1 when no record matches (`record` untouched).
int findKeyRecord(platform::Registry& registry, const std::string& blob, KeyRecord& record);

}  // namespace valo

#endif  // VALO_PKI_KEY_RECORD_H_
