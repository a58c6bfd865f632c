#ifndef VALO_OPS_CERT_APPLICATION_H_
#define VALO_OPS_CERT_APPLICATION_H_

#include <string>

#include "ops/issued_cert_reply.h"
#include "session/context.h"

namespace valo {

// Applies for a new certificate for `cn` and stores it. The user must accept the
// agreement first (59101 otherwise: no progress, no gateway call); then the store named by
// `env.write.primaryCertStore` decides the variant ("pfx" or "ieCertStore"; any other value
// gives 1 with an empty message). `message` is the code's error text (empty for 0).
int applyNewCert(Context& context, const std::string& cn, std::string& message);

// The application into a PFX file: function status (54201 when its first character is
// "0"), for a first character "1" or "3" a new key pair in a `.p8` file and its request
// (any other character continues an earlier application: no request, the certificate is
// paired later with an earlier key file), applyCert, the save dialog, activeCert with the
// PFX path, and the copy into the store when `env.write.secondaryCertStore` is
// "ieCertStore". An empty `cn` gives 1. The progress window shows each step.
int applyNewCertToPfx(Context& context, const std::string& cn, std::string& message);

// The same into the user's certificate stores: the key in a new key container, the
// issued chain installed, activeCert with an empty path and the backup into a PFX file
// when the secondary store is "pfx". An empty `cn` gives 54901, a refusing status 54903.
int applyNewCertToStore(Context& context, const std::string& cn, std::string& message);

// Posts applyCert with `userId` and `csr` (sent even when empty) and reads the reply.
// 55101 when the post fails (whatever its own code); 55103 a reply that is not XML or
// has no root; 55015 `rtnCode` other than "0"; 55107 no application id; 55109 an empty
// `cert`; else 0.
int postApplyCert(Context& context, const std::string& userId, const std::string& csr,
                  IssuedCertReply& reply, std::string& message);

}  // namespace valo

#endif  // VALO_OPS_CERT_APPLICATION_H_
