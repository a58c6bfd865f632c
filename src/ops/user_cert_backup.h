#ifndef VALO_OPS_USER_CERT_BACKUP_H_
#define VALO_OPS_USER_CERT_BACKUP_H_

#include <string>

#include "session/context.h"

namespace valo {

// Writes the user's current certificate (the one the gateway knows for `idno`, found in
// MY by the gateway's issuer and serial), its chain and its private key into a PFX file chosen in
// the save dialog. Codes 54601-54615 (53401 when the user cancels); a certificate whose key cannot
// be exported is a failure (53201), never a PFX without its key. `message` is the code's error
// text.
int backupUserCert(Context& context, const std::string& idno, std::string& message);

}  // namespace valo

#endif  // VALO_OPS_USER_CERT_BACKUP_H_
