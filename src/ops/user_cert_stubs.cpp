// Placeholders so callers link while the import, backup and password-change operations
// are being written; each answers the generic failure.
#include "core/result_codes.h"
#include "ops/pfx_password_change.h"
#include "ops/user_cert_backup.h"
#include "ops/user_cert_import.h"

namespace valo {

int importUserCert(Context&, const std::string&, const std::string&, std::string& message) {
  message = formatErrorMessage(code::kUnknownError);
  return code::kUnknownError;
}

int installCertViaTempPfx(Context&, const std::string&, std::string& message) {
  message = formatErrorMessage(code::kUnknownError);
  return code::kUnknownError;
}

int backupUserCert(Context&, const std::string&, std::string& message) {
  message = formatErrorMessage(code::kUnknownError);
  return code::kUnknownError;
}

int changePfxPassword(Context&, const std::string&, std::string& message) {
  message = formatErrorMessage(code::kUnknownError);
  return code::kUnknownError;
}

}  // namespace valo
