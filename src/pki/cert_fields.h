#ifndef VALO_PKI_CERT_FIELDS_H_
#define VALO_PKI_CERT_FIELDS_H_

#include <openssl/asn1.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string_view>

#include "core/openssl_ptr.h"

namespace valo {

using Asn1IntegerPtr =
    std::unique_ptr<ASN1_INTEGER, OpenSslDeleter<ASN1_INTEGER, ASN1_INTEGER_free>>;
using Asn1TimePtr = std::unique_ptr<ASN1_TIME, OpenSslDeleter<ASN1_TIME, ASN1_TIME_free>>;

// The fields of a certificate's TBSCertificate that name and date it.
struct CertFields {
  Asn1IntegerPtr serial;
  X509NamePtr issuer;
  Asn1TimePtr notBefore;
  Asn1TimePtr notAfter;
  X509NamePtr subject;
};

// Reads those fields from DER certificate bytes without decoding the rest (OpenSSL's
// whole-certificate reader also decodes the public key through its providers, which is
// slow). The signature is not checked. nullopt when the bytes do not have the shape of a
// certificate.
std::optional<CertFields> readCertFields(std::string_view der);

}  // namespace valo

#endif  // VALO_PKI_CERT_FIELDS_H_
