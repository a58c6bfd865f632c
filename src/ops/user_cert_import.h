#ifndef VALO_OPS_USER_CERT_IMPORT_H_
#define VALO_OPS_USER_CERT_IMPORT_H_

#include <string>

#include "session/context.h"

namespace valo {

// Imports a PFX file into the user's stores, each certificate into MY, CA or ROOT by its
// role and the key into the user's key containers. An empty `path` (the page's import)
// asks for the file through the load dialog; the operations that have just written a
// PFX pass its path and password. Codes 54501-54509 (53401 when the user cancels the
// dialog); a store that cannot take its certificate (the key container or the store file
// cannot be written) gives that store's code (54509 MY, 54507 CA, 54505 ROOT) once the
// other certificates are in. `message` is the code's error text (empty for 0).
int importUserCert(Context& context, const std::string& path, const std::string& password,
                   std::string& message);

// Installs the issued certificate `certText` into the user's stores through a temporary
// PFX (state root's own tmp, prefix "NOS", the fixed password, mode 0600) written from
// the `.p8` key files. 1 when no key file fits (or the temporary file cannot be made);
// otherwise the import's code. The temporary file is removed on every path.
int installCertViaTempPfx(Context& context, const std::string& certText, std::string& message);

}  // namespace valo

#endif  // VALO_OPS_USER_CERT_IMPORT_H_
