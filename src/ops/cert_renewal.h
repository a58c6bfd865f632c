#ifndef VALO_OPS_CERT_RENEWAL_H_
#define VALO_OPS_CERT_RENEWAL_H_

#include <string>

#include "ops/issued_cert_reply.h"
#include "session/context.h"

namespace valo {

// Renews the user's current certificate (the gateway's last active one for `cn`). The
// user must accept the agreement first (59201 otherwise: no progress, no gateway call);
// `env.write.primaryCertStore` then picks the variant ("pfx" or "ieCertStore"; any other
// value gives 1 with an empty message). The old certificate stays where it is.
// `message` is the code's error text (empty for 0).
int renewUserCert(Context& context, const std::string& cn, std::string& message);

// The renewal into a PFX file. The function status's second character decides: "0"
// refuses (54303), "1" makes a new key pair in a `.p8` file with its request and signs
// the request with the current certificate, any other character continues an earlier
// renewal (no request, no signature), a one-character status included; an empty status
// is refused, since the gateway has not said that a renewal may go on. Then
// renewCert, the renewed certificate saved through the save dialog (starting at the
// PFX file the signature came from) or, when `env.read.primaryCertStore` is
// "ieCertStore", installed into the stores through a temporary PFX; activeCert; and the
// secondary copy (no import into the store for a certificate the temporary PFX put
// there already). Codes: 54301 empty CN, 54035 no last active certificate, and those of
// the steps.
int renewUserCertToPfx(Context& context, const std::string& cn, std::string& message);

// The renewal into the user's stores: the current certificate must be in MY (findMyCert),
// the new key goes into a key container, the renewed chain is installed, activeCert
// reports an empty path, and the backup into a PFX runs when the secondary store is
// "pfx". Codes: 55001 empty CN, 55003 refused (an empty status included), 55005 no last
// active certificate, and those of the steps.
int renewUserCertToStore(Context& context, const std::string& cn, std::string& message);

// Signs `csr` with the key of the certificate of `issuer` and `serial`, trying the stores
// of `cert.readOrder` in order: "pfx" loads a PFX through the load dialog (starting at
// `pfxPath`, else `env.userPfxFilePath`; the file chosen and its password come back in
// `pfxPath` and `pfxPassword`), "ieCertStore" signs with the certificate in MY. The first
// signature made ends the search; a failing store passes to the next, except a PFX load
// that fails or is cancelled (53401), which ends it with its code. `sign` is Base64 of
// the DER PKCS#7 SignedData (SHA-1, content attached, signer's certificate included).
// 1 when the order names no usable store, else the last failure's code.
int signWithCurrentCert(Context& context, const std::string& csr, const std::string& issuer,
                        const std::string& serial, std::string& pfxPath, std::string& pfxPassword,
                        std::string& sign);

// Posts renewCert with `hexSerial`, `csr` and `sign` (all sent, empty or not) and reads
// the reply. The post's own code when it fails; 55201 a reply that is not XML or has no
// root; 55203 `rtnCode` other than "0"; 55205 an empty `cert` (checked before the id);
// 55207 no application id; else 0.
int postRenewCert(Context& context, const std::string& hexSerial, const std::string& sign,
                  const std::string& csr, IssuedCertReply& reply, std::string& message);

}  // namespace valo

#endif  // VALO_OPS_CERT_RENEWAL_H_
