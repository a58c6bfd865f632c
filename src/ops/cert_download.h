#ifndef VALO_OPS_CERT_DOWNLOAD_H_
#define VALO_OPS_CERT_DOWNLOAD_H_

#include <string>

#include "ops/issued_cert_reply.h"
#include "session/context.h"

namespace valo {

// Fetches the certificate already issued to `cn` and stores it like a new one, paired
// with the key an earlier application left here. No agreement. The variant follows
// `env.write.primaryCertStore` ("pfx" or "ieCertStore"; any other value gives 1 with an
// empty message). `message` is the code's error text (empty for 0).
int downloadUserCert(Context& context, const std::string& cn, std::string& message);

// Into a PFX file: the function status's fifth character must exist (55401) and not be
// "0" (55402); dlCert, the save dialog (shown again until a `.p8` key fits or the user
// cancels: 53401), activeCert with the PFX path, then the import into the store when the
// secondary store is "ieCertStore" or the backup when it is "pfx". An empty `cn` gives 1.
int downloadUserCertToPfx(Context& context, const std::string& cn, std::string& message);

// Into the user's stores: 55501 / 55502 for the status, the chain installed, activeCert
// with an empty path, the backup when the secondary store is "pfx". An empty `cn` gives
// 54901.
int downloadUserCertToStore(Context& context, const std::string& cn, std::string& message);

// Posts dlCert with `cn` and reads the reply. 55301 when the post fails (whatever its own
// code); 55103 a reply that is not XML or has no root; 55302 `rtnCode` other than "0";
// 55303 no application id; 55304 an empty `cert`; else 0.
int postDlCert(Context& context, const std::string& cn, IssuedCertReply& reply,
               std::string& message);

}  // namespace valo

#endif  // VALO_OPS_CERT_DOWNLOAD_H_
