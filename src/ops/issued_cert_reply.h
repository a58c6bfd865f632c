#ifndef VALO_OPS_ISSUED_CERT_REPLY_H_
#define VALO_OPS_ISSUED_CERT_REPLY_H_

#include <string>
#include <string_view>

namespace valo {

// What the gateway answers when it hands out a certificate (applyCert, renewCert,
// dlCert): the reply's `rtnCode`, `rtnMsg` (kept, never shown), `cert` (Base64 of a
// certificate or of a PKCS#7 chain) and the application id from `certInfo`/`certId`.
struct IssuedCertReply {
  std::string rtnCode;
  std::string rtnMsg;
  std::string cert;
  // The id's leading decimal digits; 0 when `certId` is absent or does not start with a
  // digit.
  int certId = 0;

  // Only the one-character text "0" means success; "00" or no element does not.
  bool succeeded() const { return rtnCode == "0"; }
};

// Reads `reply` (the opened reply text). False when it is not XML or has no root
// element; `out` is then left empty.
bool readIssuedCertReply(std::string_view reply, IssuedCertReply& out);

}  // namespace valo

#endif  // VALO_OPS_ISSUED_CERT_REPLY_H_
