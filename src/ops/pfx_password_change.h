#ifndef VALO_OPS_PFX_PASSWORD_CHANGE_H_
#define VALO_OPS_PFX_PASSWORD_CHANGE_H_

#include <string>

#include "session/context.h"

namespace valo {

// Rewrites a PFX file chosen in the change-password dialog under the new password typed
// there. The file is replaced atomically: until the new file is complete, the old one
// still opens with the old password. 0 when rewritten; 54801 when the user cancels.
// `idno` is not used. `message` is the code's error text.
int changePfxPassword(Context& context, const std::string& idno, std::string& message);

}  // namespace valo

#endif  // VALO_OPS_PFX_PASSWORD_CHANGE_H_
