#ifndef VALO_PKI_CERT_INFO_H_
#define VALO_PKI_CERT_INFO_H_

#include <openssl/x509.h>

#include <ctime>
#include <string>

#include "core/param_map.h"
#include "platform/cert_store.h"

namespace valo {

// The serial number as upper-case hexadecimal of its encoded bytes (two's complement,
// most significant first) without leading zeros: bytes 00 0A 1B give "A1B", an all-zero
// serial "".
std::string serialText(X509* cert);
std::string serialText(const ASN1_INTEGER* serial);

// A UTC time (the fields of `utc` as std::tm holds them) as local time "%Y%m%d%H%M%S",
// 14 digits; "" when it cannot be converted.
std::string utcToLocalTimeText(const std::tm& utc);

// The user id of a common name: the text before its first "-" ("A123456789-01" gives
// "A123456789"); a name that is empty or starts with "-" stays unchanged.
std::string certUserIdOf(const std::string& cn);

// Describes a certificate as a CertInfoMap: `serial`, `cn` (simple display name),
// `notBefore`, `notAfter` (local time), `subject`, `issuer` (the Windows X.500 text form),
// `issuer_cn`, `issuer_ou`, `issuer_o`, `issuer_c` (element values of `issuer`) and `ou`,
// `o`, `c` (the subject's first entries of those types, so the S_OU, S_O and S_C search
// criteria compare with the subject as their names say). Overwrites those keys; always 0.
int describeCert(X509* cert, ParamMap& map);

// describeCert for a certificate's DER bytes, reading only the fields it needs: OpenSSL
// decodes the public key of every certificate it reads whole, which would be most of the
// cost of a search. 1 (map untouched) when the bytes are not a certificate.
int describeCertDer(const std::string& der, ParamMap& map);

// The value of element `key` ("CN", "OU", "O", "C") in a distinguished-name text: the
// last occurrence wins, the value ends at the "," that introduces the next element, and
// blanks and double quotes around it are removed; "" when the text has no such element.
std::string nameElementValue(const std::string& nameText, const std::string& key);

// Finds the certificate of `issuer` and `serial` in MY (findCertByIssuerSerial) and fills
// `cn`, `certUserId`, `serial`, `notBefore`, `notAfter`, `issuer` (the argument as it
// is), `ou` and `o` (taken from the issuer text; the whole text when it has no such
// element). 54609 when MY cannot be opened, 54615 when no certificate matches.
int readMyCertInfo(platform::CertStores& stores, const std::string& serial,
                   const std::string& issuer, ParamMap& map);

}  // namespace valo

#endif  // VALO_PKI_CERT_INFO_H_
