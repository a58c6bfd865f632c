#ifndef VALO_PKI_CERT_SEARCH_H_
#define VALO_PKI_CERT_SEARCH_H_

#include <openssl/x509.h>

#include <string>
#include <vector>

#include "core/param_map.h"
#include "platform/cert_store.h"

namespace valo {

// A certificate search text: alternatives separated by "//", each a list of criteria
// "KEY=value" separated by ",", a value possibly in double quotes. The keys and the
// CertInfoMap entries they compare with: S_CN cn, S_OU ou, S_O o, S_C c, S_SN serial,
// O_CN issuer_cn, O_OU issuer_ou, O_O issuer_o, O_C issuer_c. Read once, then compared
// with the description of many certificates.
class CertCriteria {
 public:
  explicit CertCriteria(const std::string& searchText);

  // True when some alternative has no criterion that differs (exactly, case-sensitively)
  // from its map entry; an alternative that names no criterion matches everything, one
  // whose S_SN value is empty matches nothing.
  bool matches(const ParamMap& description) const;

 private:
  struct Criterion {
    const char* entry;  // the CertInfoMap key
    std::string value;
  };
  std::vector<std::vector<Criterion>> alternatives_;
};

// Whether the certificate matches the search text (CertCriteria over describeCert).
bool matchCertSpec(const std::string& searchText, X509* cert);

// The search text for an issuer text and a serial: the issuer's CN, OU, O and C
// elements as O_CN, O_OU, O_O, O_C criteria ("CN=Test CA, OU=Unit, O=Org, C=TW" gives
// "O_CN=Test CA,O_OU=Unit,O_O=Org,O_C=TW"), then "//,S_SN=" serial "//". Two
// alternatives: the issuer's elements, or the serial.
std::string issuerSerialSpec(const std::string& issuer, const std::string& serial);

// The first certificate of the store, in its order, with both the issuer's elements and
// the serial; when there is none, the first that matches issuerSerialSpec(issuer,
// serial) (the issuer or the serial). 53001 when `store` is null; 53005 when none
// matches.
int findCertByIssuerSerial(platform::CertStore* store, const std::string& issuer,
                           const std::string& serial, platform::StoredCert& found);

}  // namespace valo

#endif  // VALO_PKI_CERT_SEARCH_H_
