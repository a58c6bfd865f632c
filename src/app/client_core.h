#ifndef VALO_APP_CLIENT_CORE_H_
#define VALO_APP_CLIENT_CORE_H_

#include <string>

#include "core/param_map.h"
#include "session/context.h"
#include "session/function_status.h"

namespace valo {

// The operations the page can run, one member function each. It holds no data: the
// state the operations share lives in the Context, and each member forwards to the
// subsystem that implements the operation.
class ClientCore {
 public:
  // Opens a file-manager window with the user's PFX file selected: `path`, or the
  // configured PFX path when `path` is empty, trimmed; nothing happens when that is
  // empty. Always 0: the shell's result is not reported.
  int openFileManager(Context& context, const std::string& path);

  // The login session (session/login_session.h, session/function_status.h).
  int login(Context& context, const std::string& id, const std::string& password,
            std::string& message, std::string& phone, std::string& email);
  int logout(Context& context, std::string& message);
  void keepAlive(Context& context);
  int queryFnStatus(Context& context, const std::string& cn, std::string& message,
                    FunctionStatus& status);

  // The user's CN for an identity number, empty when it cannot be had
  // (session/cert_lookup.h).
  std::string resolveCn(Context& context, const std::string& idno);

  // The certificate the gateway holds for the user (ops/cert_query.h).
  int queryServerCertInfo(Context& context, const std::string& idno, ParamMap& fields,
                          std::string& message);
  // The certificate on this computer that the gateway knows as the last active one; no
  // message (ops/cert_query.h).
  int queryClientCertInfo(Context& context, const std::string& idno, ParamMap& info);

  // PFX files and the user's stores (ops/user_cert_import.h, ops/user_cert_backup.h,
  // ops/pfx_password_change.h).
  int importUserCert(Context& context, const std::string& path, const std::string& password,
                     std::string& message);
  int backupUserCert(Context& context, const std::string& idno, std::string& message);
  int changePfxPassword(Context& context, const std::string& idno, std::string& message);

  // The certificate lifecycle (ops/cert_application.h, ops/cert_renewal.h,
  // ops/cert_download.h): `cn` as resolveCn gave it.
  int applyNewCert(Context& context, const std::string& cn, std::string& message);
  int renewUserCert(Context& context, const std::string& cn, std::string& message);
  int downloadUserCert(Context& context, const std::string& cn, std::string& message);

  // Browser deployment (deploy/): whether it follows a new certificate by itself, whether
  // any supported browser is installed, and the deployment itself.
  bool isAutoDeployOn(Context& context);
  bool hasDeployableBrowser(Context& context);
  int deployCertificate(Context& context, const std::string& idno, std::string& message);

  // One-time passwords (session/one_time_password.h).
  int postSendOtp(Context& context, const std::string& otpType, const std::string& opType,
                  std::string& message);
  int postVerifyOtp(Context& context, const std::string& authCode, std::string& message);
};

}  // namespace valo

#endif  // VALO_APP_CLIENT_CORE_H_
