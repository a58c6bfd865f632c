#ifndef VALO_PKI_CERT_INSTALL_H_
#define VALO_PKI_CERT_INSTALL_H_

#include <string>
#include <string_view>

#include "platform/cert_store.h"
#include "platform/registry.h"

namespace valo {

// Installs the certificates of a chain (Base64 of a DER PKCS#7 message; characters
// outside the Base64 alphabet are skipped) into the user's stores by role, in the
// message's order, with the add-newer disposition: "EE" into MY, "CA" into CA, "ROOT"
// into ROOT. An end entity whose public key has a KeyRecord is linked to its container
// (key-provider information) and gets its CN as friendly name; a missing key record is
// not reported. Codes: 53001 a store could not be opened or could not take its
// certificate (the others are still installed); 53103 nothing decodes, or the bytes are
// not a PKCS#7 message (never a silent success); 53105 the message carries no
// certificate list.
int installCertChain(platform::CertStores& stores, platform::Registry& registry,
                     const std::string& chain);

// The first certificate in MY matching issuer and serial (findCertByIssuerSerial).
// 53001 when MY cannot be opened, 53005 when none matches.
int findMyCert(platform::CertStores& stores, const std::string& issuer, const std::string& serial,
               platform::StoredCert& found);

// Signs `data` with the key of the certificate findMyCert finds: PKCS#7 SignedData,
// content attached, SHA-1, signer's certificate included, no attributes; `signature`
// gets the Base64 text (no line breaks). Codes: those of findMyCert; 53201 the
// certificate has no private key that can be read; 53205 signing failed.
int signWithMyCert(platform::CertStores& stores, const std::string& issuer,
                   const std::string& serial, std::string_view data, std::string& signature);

}  // namespace valo

#endif  // VALO_PKI_CERT_INSTALL_H_
