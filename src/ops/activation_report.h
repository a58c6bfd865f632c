#ifndef VALO_OPS_ACTIVATION_REPORT_H_
#define VALO_OPS_ACTIVATION_REPORT_H_

#include <string>

#include "session/context.h"

namespace valo {

// Tells the gateway that the certificate of application `certApplyId` is installed on
// this computer, at `certPath` (the PFX file written; empty for the certificate store).
// The path is informational: characters the wire code page lacks are sent as "?" rather
// than failing a certificate that is already stored. The reply is not read: 0 once the
// exchange succeeded, 54701 for any failure of the post. `message` is the code's error
// text.
int postActiveCert(Context& context, int certApplyId, const std::string& certPath,
                   std::string& message);

}  // namespace valo

#endif  // VALO_OPS_ACTIVATION_REPORT_H_
