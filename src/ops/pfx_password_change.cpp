#include "ops/pfx_password_change.h"

#include <openssl/err.h>

#include <cerrno>
#include <memory>

#include "core/last_error.h"
#include "core/result_codes.h"
#include "pki/held_pfx_copies.h"
#include "pki/pfx_dialogs.h"
#include "pki/pfx_import.h"
#include "platform/file_helpers.h"
#include "platform/pkcs12.h"
#include "platform/state_root.h"

namespace valo {
namespace {

constexpr int kCancelled = 54801;

// A key the rewrite could not carry over: the file names no certificate of it, and the
// program writes keys only with their certificates. Such a file is left as it is.
bool holdsKeyWithoutCertificate(const std::string& der, const std::string& password) {
  Pkcs12Ptr pfx = platform::decodePkcs12(der);
  std::optional<platform::PfxContents> contents =
      pfx ? platform::parsePfx(pfx.get(), password) : std::nullopt;
  return !contents || contents->unpairedKeys > 0;
}

// Rewrites the PFX bytes `der` (opened with `currentPassword`) at `path` under
// `newPassword`. Shows what went wrong and returns false; the file at `path` stays as it
// was until the new one is complete.
bool rewritePfx(Context& context, const std::string& path, const std::string& der,
                const std::string& currentPassword, const std::string& newPassword) {
  platform::Ui& ui = context.platform.ui;
  // The reason shown must be this import's, not a leftover of an earlier step.
  ERR_clear_error();
  errno = 0;
  std::unique_ptr<platform::MemoryCertStore> imported = importPfxForUser(der, currentPassword);
  if (imported && holdsKeyWithoutCertificate(der, currentPassword)) imported.reset();
  if (!imported) {
    ui.messageBox(withLastError("讀取憑證失敗"));
    return false;
  }
  std::string rewritten;
  // A PFX that cannot be made again (its key unreadable) is not written at all: the old
  // file is worth more than one without its key.
  if (platform::exportPfx(imported->certificates(), context.platform.certStores.keyContainers(),
                          newPassword, rewritten) == platform::PfxExportResult::kOk &&
      platform::writeFileWithFolders(ui, path, rewritten, 0600) == code::kSuccess) {
    // Same certificate, other bytes: the public copy follows the file.
    recordHeldPfx(context.platform.environment.stateRoot(), path, newPassword);
    return true;
  }
  ui.messageBox("憑證檔寫入失敗, 請重新選擇憑證檔");
  return false;
}

}  // namespace

int changePfxPassword(Context& context, const std::string& /*idno*/, std::string& message) {
  platform::Ui& ui = context.platform.ui;
  ChangePfxPasswordDialog dialog(PfxPasswordPolicy::fromConfig(context.config),
                                 context.config.userPfxFilePath());
  while (ui.runDialog(dialog)) {
    // Held from the read to the rewrite: a change made meanwhile by another program would
    // otherwise be overwritten by one made from the older file.
    const std::optional<FileLock> lock = platform::lockFileForWriting(
        context.platform.environment.stateRoot(), dialog.path, platform::kFileWritePatience);
    std::string der;
    if (!lock) {
      ui.messageBox("憑證檔寫入失敗, 請重新選擇憑證檔");
    } else if (!platform::readWholeFile(ui, dialog.path, der) || der.empty()) {
      ui.messageBox("憑證檔內容為空值, 請重新選擇憑證檔");
    } else if (rewritePfx(context, dialog.path, der, dialog.currentPassword, dialog.newPassword)) {
      return endWithMessage(code::kSuccess, message);
    }
    dialog.currentPassword.clear();
    dialog.newPassword.clear();
    dialog.confirmation.clear();
  }
  return endWithMessage(kCancelled, message);
}

}  // namespace valo
