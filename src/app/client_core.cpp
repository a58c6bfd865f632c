/*
 * Gives the page's operations one entry point that keeps no state between calls. Most members pass
 * the shared Context and the caller's arguments and output references straight to the valo
 * function of the same name, and return its status unchanged. The deployment members pass the
 * configuration alone or the system browser fallback list, which they build on each call. Only
 * openFileManager does work of its own, through the platform shell.
 */
#include "app/client_core.h"

#include "core/text_util.h"
#include "deploy/browser_db_import.h"
#include "deploy/browser_discovery.h"
#include "deploy/deploy_certificate.h"
#include "ops/cert_application.h"
#include "ops/cert_download.h"
#include "ops/cert_query.h"
#include "ops/cert_renewal.h"
#include "ops/pfx_password_change.h"
#include "ops/user_cert_backup.h"
#include "ops/user_cert_import.h"
#include "session/cert_lookup.h"
#include "session/login_session.h"
#include "session/one_time_password.h"

namespace valo {

int ClientCore::openFileManager(Context& context, const std::string& path) {
  // The fallback is chosen before trimming, so a path of only spaces is not replaced by the
  // configured path. It trims to "" and nothing is opened.
  std::string target = path.empty() ? context.config.userPfxFilePath() : path;
  target = trimWhiteSpace(target);
  if (!target.empty()) context.platform.shell.showInFileManager(target);
  return 0;
}

int ClientCore::login(Context& context, const std::string& id, const std::string& password,
                      std::string& message, std::string& phone, std::string& email) {
  // The valo:: qualifier is needed: inside the class an unqualified login would find this member
  // first and call itself.
  return valo::login(context, id, password, message, phone, email);
}

int ClientCore::logout(Context& context, std::string& message) {
  return valo::logout(context, message);
}

void ClientCore::keepAlive(Context& context) { valo::keepAlive(context); }

int ClientCore::queryFnStatus(Context& context, const std::string& cn, std::string& message,
                              FunctionStatus& status) {
  return valo::queryFnStatus(context, cn, message, status);
}

std::string ClientCore::resolveCn(Context& context, const std::string& idno) {
  return valo::resolveCn(context, idno);
}

int ClientCore::queryServerCertInfo(Context& context, const std::string& idno, ParamMap& fields,
                                    std::string& message) {
  return valo::queryServerCertInfo(context, idno, fields, message);
}

int ClientCore::queryClientCertInfo(Context& context, const std::string& idno, ParamMap& info) {
  return valo::queryClientCertInfo(context, idno, info);
}

int ClientCore::importUserCert(Context& context, const std::string& path,
                               const std::string& password, std::string& message) {
  return valo::importUserCert(context, path, password, message);
}

int ClientCore::backupUserCert(Context& context, const std::string& idno, std::string& message) {
  return valo::backupUserCert(context, idno, message);
}

int ClientCore::changePfxPassword(Context& context, const std::string& idno, std::string& message) {
  return valo::changePfxPassword(context, idno, message);
}

int ClientCore::applyNewCert(Context& context, const std::string& cn, std::string& message) {
  return valo::applyNewCert(context, cn, message);
}

int ClientCore::renewUserCert(Context& context, const std::string& cn, std::string& message) {
  return valo::renewUserCert(context, cn, message);
}

int ClientCore::downloadUserCert(Context& context, const std::string& cn, std::string& message) {
  return valo::downloadUserCert(context, cn, message);
}

int ClientCore::postSendOtp(Context& context, const std::string& otpType, const std::string& opType,
                            std::string& message) {
  return valo::postSendOtp(context, otpType, opType, message);
}

int ClientCore::postVerifyOtp(Context& context, const std::string& authCode, std::string& message) {
  return valo::postVerifyOtp(context, authCode, message);
}

bool ClientCore::isAutoDeployOn(Context& context) { return valo::isAutoDeployOn(context.config); }

bool ClientCore::hasDeployableBrowser(Context& context) {
  // A discovery object is built on each call from the platform and the fallback list, then handed
  // to the check for a browser or database to deploy into.
  BrowserDiscovery discovery(context.platform, systemBrowserFallbacks());
  return hasDeployableBrowserOrDatabase(context, discovery);
}

int ClientCore::deployCertificate(Context& context, const std::string& idno, std::string& message) {
  // The deployment gets the fallback list itself rather than a discovery object, so this member
  // sets up nothing else for it.
  return valo::deployCertificate(context, systemBrowserFallbacks(), idno, message);
}

}  // namespace valo
