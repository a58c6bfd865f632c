/*
 * Binds the steps that the certificate operations share to the Context's configuration and
 * platform services. It also holds IssuedCertWatch, which tells the Ui where one request's
 * certificate stands. The watch's first end wins: settle() or replyLost() sets ended_ and reports
 * once. The destructor reports "not stored" only if neither of them ran, for example when a save
 * is cancelled.
 */
#include "ops/lifecycle_steps.h"

#include "ops/user_cert_backup.h"
#include "ops/user_cert_import.h"
#include "pki/cert_install.h"

namespace valo {

int readFunctionStatus(Context& context, const std::string& cn, FunctionStatus& status) {
  // The query's message text is dropped here, and callers go only by the returned code.
  std::string message;
  return queryFnStatus(context, cn, message, status);
}

char statusCharAt(const FunctionStatus& status, size_t position) {
  // Positions start at 1: for the status "01", position 2 gives '1', while position 0 or 3 gives
  // '\0'.
  return position >= 1 && position <= status.fnStatus.size() ? status.fnStatus[position - 1] : '\0';
}

KeyRequest makeP8KeyRequest(Context& context, const std::string& cn) {
  const std::string folder = context.config.get("env.userPrivateKeyFolder");
  return createP8KeyRequest(context.platform.ui, context.platform.clock, cn, kLifecycleKeyBits,
                            folder);
}

KeyRequest makeContainerKeyRequest(Context& context, const std::string& cn) {
  return createCspKeyRequest(context.platform.registry, context.platform.clock,
                             context.platform.certStores.keyContainers(), cn, kLifecycleKeyBits);
}

int installIssuedChain(Context& context, const std::string& cert) {
  return installCertChain(context.platform.certStores, context.platform.registry, cert);
}

void copyPfxIntoStore(Context& context, const std::string& pfxPath, const std::string& password) {
  // The import's message is discarded, because the outcome of the secondary copy never changes the
  // operation's result.
  std::string message;
  importUserCert(context, pfxPath, password, message);
}

void backUpStoreCertToPfx(Context& context) {
  std::string message;
  backupUserCert(context, context.config.get("userIdno"), message);
}

IssuedCertWatch::IssuedCertWatch(platform::Ui& ui) : ui_(ui) {
  ui_.issuedCertificate(platform::IssuedCertState::kRequested);
}

IssuedCertWatch::~IssuedCertWatch() {
  if (!ended_) ui_.issuedCertificate(platform::IssuedCertState::kNotStored);
}

void IssuedCertWatch::settle() {
  // A later end call is ignored, so the Ui only ever gets the first of settle, replyLost or the
  // destructor's report.
  if (ended_) return;
  ended_ = true;
  ui_.issuedCertificate(platform::IssuedCertState::kSettled);
}

void IssuedCertWatch::replyLost() {
  if (ended_) return;
  ended_ = true;
  ui_.issuedCertificate(platform::IssuedCertState::kReplyLost);
}

}  // namespace valo
