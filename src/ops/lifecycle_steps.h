#ifndef VALO_OPS_LIFECYCLE_STEPS_H_
#define VALO_OPS_LIFECYCLE_STEPS_H_

#include <cstddef>
#include <string>

#include "pki/key_request.h"
#include "platform/ui.h"
#include "session/context.h"
#include "session/function_status.h"

namespace valo {

// Steps the certificate operations (application, renewal, download) share.

// Every new key pair is an RSA key of this size.
inline constexpr int kLifecycleKeyBits = 2048;

// The user's function status (getFnStatus for `cn`); the status query's code.
int readFunctionStatus(Context& context, const std::string& cn, FunctionStatus& status);

// The status character at `position` (1 = first); '\0' when the status is shorter.
char statusCharAt(const FunctionStatus& status, size_t position);

// A new key pair and request for `cn`: the private key as a `.p8` file in
// `env.userPrivateKeyFolder`, or in a new key container with its KeyRecord.
KeyRequest makeP8KeyRequest(Context& context, const std::string& cn);
KeyRequest makeContainerKeyRequest(Context& context, const std::string& cn);

// The issued chain (Base64 PKCS#7) into MY, CA and ROOT, the end entity linked to its key
// container; installCertChain's code.
int installIssuedChain(Context& context, const std::string& cert);

// The copies into the secondary store. Their outcome never changes an operation's
// result (a failure has shown its own messages), so they report nothing.
void copyPfxIntoStore(Context& context, const std::string& pfxPath, const std::string& password);
void backUpStoreCertToPfx(Context& context);

// Keeps the front end told where the certificate of one request stands
// (platform::Ui::issuedCertificate): requested from construction; settle() once it is
// stored or the gateway refused it; replyLost() when no reply came. Any other end (the
// save cancelled or failed) is "not stored".
class IssuedCertWatch {
 public:
  explicit IssuedCertWatch(platform::Ui& ui);
  ~IssuedCertWatch();
  IssuedCertWatch(const IssuedCertWatch&) = delete;
  IssuedCertWatch& operator=(const IssuedCertWatch&) = delete;

  void settle();
  void replyLost();

 private:
  platform::Ui& ui_;
  bool ended_ = false;
};

}  // namespace valo

#endif  // VALO_OPS_LIFECYCLE_STEPS_H_
