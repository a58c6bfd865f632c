#ifndef VALO_PKI_CERT_ROLE_H_
#define VALO_PKI_CERT_ROLE_H_

#include <openssl/x509.h>

#include <string>

namespace valo {

// The role of a certificate, which decides its store: "EE" (end entity, MY), "CA" (CA,
// issued by another) or "ROOT" (a CA whose issuer is its own subject). The old basic
// constraints extension (2.5.29.10), when present, alone decides: a one-byte subject type
// with bit 0x80 is a CA, with bit 0x40 an end entity, anything else (or an extension
// that does not decode) leaves it to the default "EE". Otherwise basic constraints
// (2.5.29.19) with the CA flag make a CA; no extension at all is "EE".
std::string certRole(X509* cert);

}  // namespace valo

#endif  // VALO_PKI_CERT_ROLE_H_
