#include "ops/user_cert_import.h"

#include <unistd.h>

#include <memory>

#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "pki/cert_role.h"
#include "pki/held_pfx_copies.h"
#include "pki/pfx_dialog_flows.h"
#include "pki/pfx_file.h"
#include "pki/pfx_import.h"
#include "platform/file_helpers.h"
#include "platform/state_root.h"
#include "platform/temp_files.h"

namespace valo {
namespace {

constexpr int kEmptyPfx = 54501;
constexpr int kImportRefused = 54503;
constexpr int kRootStoreOpenFailed = 54505;
constexpr int kCaStoreOpenFailed = 54507;
constexpr int kMyStoreOpenFailed = 54509;

// The temporary PFX of a store install: its name's prefix and the password it is written
// under for the moment it exists.
constexpr char kTempPfxPrefix[] = "NOS";
constexpr char kTempPfxPassword[] = "qmzv5708";

// Removes a file when it goes out of scope, whichever way the scope is left.
class FileRemoval {
 public:
  explicit FileRemoval(std::string path) : path_(std::move(path)) {}
  ~FileRemoval() { ::unlink(path_.c_str()); }
  FileRemoval(const FileRemoval&) = delete;
  FileRemoval& operator=(const FileRemoval&) = delete;

 private:
  std::string path_;
};

// Imports the PFX into the stores; `pfxPath` and `pfxPassword` come back as used.
int importPfxFile(Context& context, std::string& pfxPath, std::string& pfxPassword,
                  std::string& message) {
  if (pfxPath.empty() || checkPfxFile(pfxPath, pfxPassword) != code::kSuccess) {
    Pkcs12Ptr pfx;
    const int loaded = loadPfxWithDialog(context, pfxPath, pfxPassword, "", "", false, pfx);
    if (loaded != code::kSuccess) return endWithMessage(loaded, message);
  }

  std::string der;
  if (!platform::readWholeFile(context.platform.ui, pfxPath, der) || der.empty()) {
    return endWithMessage(kEmptyPfx, message);
  }
  std::unique_ptr<platform::MemoryCertStore> imported = importPfxForUser(der, pfxPassword);
  if (!imported) return endWithMessage(kImportRefused, message);

  platform::CertStores& stores = context.platform.certStores;
  std::unique_ptr<platform::CertStore> my = stores.openSystemStore("MY");
  if (!my) return endWithMessage(kMyStoreOpenFailed, message);
  std::unique_ptr<platform::CertStore> ca = stores.openSystemStore("CA");
  if (!ca) return endWithMessage(kCaStoreOpenFailed, message);
  std::unique_ptr<platform::CertStore> root = stores.openSystemStore("ROOT");
  if (!root) return endWithMessage(kRootStoreOpenFailed, message);

  // A certificate the store cannot take (its key container or its file cannot be
  // written) does not stop the others, but the import reports the first such store.
  int result = code::kSuccess;
  for (const platform::StoredCert& cert : imported->certificates()) {
    X509Ptr x509 = certificateFromDer(cert.der);
    if (!x509) continue;
    const std::string role = certRole(x509.get());
    platform::CertStore& target = role == "ROOT" ? *root : role == "CA" ? *ca : *my;
    if (target.addNewer(cert) == platform::AddOutcome::kFailed && result == code::kSuccess) {
      result = role == "ROOT" ? kRootStoreOpenFailed
               : role == "CA" ? kCaStoreOpenFailed
                              : kMyStoreOpenFailed;
    }
  }
  return endWithMessage(result, message);
}

}  // namespace

int importUserCert(Context& context, const std::string& path, const std::string& password,
                   std::string& message) {
  std::string pfxPath = path.empty() ? context.config.userPfxFilePath() : path;
  std::string pfxPassword = password;
  const int result = importPfxFile(context, pfxPath, pfxPassword, message);
  if (result == code::kSuccess) {
    recordHeldPfx(context.platform.environment.stateRoot(), pfxPath, pfxPassword);
  }
  return result;
}

int installCertViaTempPfx(Context& context, const std::string& certText, std::string& message) {
  const std::string stateRoot = context.platform.environment.stateRoot();
  // A start-up removes what is left in the temporary folder under this lock; holding it
  // keeps that from taking this file away while it is in use.
  const std::optional<platform::StateRootLock> lock = platform::lockStateRootForWork(stateRoot);
  if (!lock) return endWithMessage(code::kUnknownError, message);
  const std::optional<std::string> tempPath =
      platform::createPrivateTempFile(stateRoot, kTempPfxPrefix);
  if (!tempPath) return endWithMessage(code::kUnknownError, message);
  // The file holds the user's key under a password that is no secret: it must not outlive
  // this call, whatever happens in it.
  const FileRemoval removal(*tempPath);
  if (writePfxFromKeyFiles(context, certText, *tempPath, kTempPfxPassword) != code::kSuccess) {
    return endWithMessage(code::kUnknownError, message);
  }
  // The temporary file is gone when this returns, so it is no PFX the user holds.
  std::string pfxPath = *tempPath;
  std::string pfxPassword = kTempPfxPassword;
  return importPfxFile(context, pfxPath, pfxPassword, message);
}

}  // namespace valo
