#include "pki/pfx_dialog_flows.h"

#include <dirent.h>

#include <algorithm>
#include <vector>

#include "core/file_util.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "pki/held_pfx_copies.h"
#include "pki/name_text.h"
#include "pki/pfx_dialogs.h"
#include "pki/pfx_file.h"
#include "platform/file_helpers.h"
#include "platform/pkcs12.h"
#include "platform/state_root.h"

namespace valo {
namespace {

// The `.p8` files of a folder in name order (the folder's own order is arbitrary).
std::vector<std::string> keyFilesIn(const std::string& folder) {
  std::vector<std::string> files;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 3 && name.compare(name.size() - 3, 3, ".p8") == 0) {
      files.push_back(folder + kPathSeparator + name);
    }
  }
  ::closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// No certificate of the store has a private key that can be read.
constexpr int kKeyUnreadable = 53201;

// Also keeps the PFX's public certificate, so its expiry can be checked without the
// password.
void recordPfx(Context& context, const std::string& path, const std::string& password) {
  context.config.set("env.userPfxFilePath", path);
  context.config.set("env.userPfxFilePwd", password);
  recordHeldPfx(context.platform.environment.stateRoot(), path, password);
}

// The value of one issuer element (e.g. "CN"), or the whole text when it has none.
std::string issuerElement(const std::string& text, size_t element) {
  static const char* const kNames[] = {"CN", "O", "OU", "S", "L", "C"};
  return replaceFirstElement(text, kNames[element]);
}

// What writePfxFile gives when no key file holds the certificate's key.
constexpr int kNoMatchingKey = 52111;
constexpr int kCertificateUnreadable = 52109;
constexpr int kPfxNotWritten = 52113;

// Tries each `.p8` file under the PFX file's write lock and says why none worked: 52113 when
// a key fitted but the file could not be written, 52109 when the certificate cannot be
// read, else 52111 (no key file fits, or there is none).
int pairAndWritePfx(Context& context, const std::string& certText, const std::string& pfxPath,
                    const std::string& password) {
  // Another writer of this file (a second window or command) finishes first.
  const std::optional<FileLock> lock = platform::lockFileForWriting(
      context.platform.environment.stateRoot(), pfxPath, platform::kFileWritePatience);
  if (!lock) return kPfxNotWritten;
  int failure = kNoMatchingKey;
  for (const std::string& keyFile : keyFilesIn(context.config.get("env.userPrivateKeyFolder"))) {
    std::string keyPem;
    if (!platform::readWholeFile(context.platform.ui, keyFile, keyPem) || keyPem.empty()) {
      continue;
    }
    const int written = writePfxFile(certText, keyPem, pfxPath, password);
    if (written == code::kSuccess) return code::kSuccess;
    if (written == kPfxNotWritten || failure == kPfxNotWritten) {
      failure = kPfxNotWritten;
    } else if (written != kNoMatchingKey) {
      failure = written;
    }
  }
  return failure;
}

// The reason a save of the issued certificate failed, as a message box.
void explainSaveFailure(platform::Ui& ui, int failure, const std::string& path) {
  switch (failure) {
    case kPfxNotWritten:
      // The file helper's own words for a file that cannot be written.
      platform::reportWriteFailure(ui, path);
      return;
    case kNoMatchingKey:
      ui.messageBox(formatErrorMessage(failure) + "\n這台電腦上沒有與這張憑證相符的私鑰");
      return;
    default:
      ui.messageBox(formatErrorMessage(failure));
      return;
  }
}

}  // namespace

bool sameIssuerElements(const std::string& expected, const std::string& actual) {
  for (size_t element = 0; element < 6; ++element) {
    if (issuerElement(expected, element) != issuerElement(actual, element)) return false;
  }
  return true;
}

int writePfxFromKeyFiles(Context& context, const std::string& certText, const std::string& pfxPath,
                         const std::string& password) {
  return pairAndWritePfx(context, certText, pfxPath, password) == code::kSuccess
             ? code::kSuccess
             : code::kUnknownError;
}

int savePfxWithDialog(Context& context, const std::string& certText, std::string& path,
                      std::string& password) {
  if (path.empty()) path = context.config.userPfxFilePath();
  password.clear();
  platform::Ui& ui = context.platform.ui;
  SavePfxDialog dialog(PfxPasswordPolicy::fromConfig(context.config), path);
  while (ui.runDialog(dialog)) {
    path = dialog.path;
    password = dialog.password;
    if (path.empty()) {
      ui.messageBox("憑證儲存路徑未指定");
      continue;
    }
    const int written = pairAndWritePfx(context, certText, path, password);
    if (written == code::kSuccess) {
      recordPfx(context, path, password);
      return code::kSuccess;
    }
    // The dialog comes back; the user sees why first, so that a path or a key that can
    // never work is not tried again blindly.
    explainSaveFailure(ui, written, path);
  }
  return code::kUserCancelled;
}

int exportStorePfxWithDialog(Context& context, platform::CertStore& store, std::string& path,
                             std::string& password) {
  if (path.empty()) path = context.config.userPfxFilePath();
  password.clear();
  platform::Ui& ui = context.platform.ui;
  SavePfxDialog dialog(PfxPasswordPolicy::fromConfig(context.config), path);
  while (ui.runDialog(dialog)) {
    path = dialog.path;
    password = dialog.password;
    if (path.empty()) {
      ui.messageBox("憑證儲存路徑未指定");
      continue;
    }
    std::string der;
    const platform::PfxExportResult exported = platform::exportPfx(
        store.certificates(), context.platform.certStores.keyContainers(), password, der);
    // Asking again cannot bring the key back.
    if (exported == platform::PfxExportResult::kKeyUnreadable) return kKeyUnreadable;
    // A PFX that could not be made leaves nothing to write, which the helper refuses
    // with its message like any other failed write.
    if (exported != platform::PfxExportResult::kOk) der.clear();
    const std::optional<FileLock> lock = platform::lockFileForWriting(
        context.platform.environment.stateRoot(), path, platform::kFileWritePatience);
    // Never over a file of another kind: the helper's message asks for another place.
    if (!lock || !mayBeReplacedByPfx(path)) der.clear();
    if (platform::writeFileWithFolders(ui, path, der, 0600) == code::kSuccess) {
      recordPfx(context, path, password);
      return code::kSuccess;
    }
  }
  return code::kUserCancelled;
}

int loadPfxWithDialog(Context& context, std::string& path, std::string& password,
                      const std::string& expectedIssuer, const std::string& expectedSerial,
                      bool skipFirstDialog, Pkcs12Ptr& pfx) {
  platform::Ui& ui = context.platform.ui;
  for (int pass = 1;; ++pass) {
    if (pass != 1 || !skipFirstDialog || path.empty()) {
      LoadPfxDialog dialog(path);
      if (!ui.runDialog(dialog)) {
        password.clear();
        return code::kUserCancelled;
      }
      path = dialog.path;
      password = dialog.password;
    }
    std::string der;
    if (!platform::readWholeFile(ui, path, der) || der.empty()) {
      ui.messageBox("憑證檔載入失敗, 請重新選擇憑證檔");
      continue;
    }
    Pkcs12Ptr candidate = platform::decodePkcs12(der);
    if (!candidate) {
      ui.messageBox("讀取 PKCS12 格式憑證檔失敗, 請重新選擇憑證檔");
      continue;
    }
    // A file made to keep the program busy deriving keys is not worked on at all.
    if (!platform::pfxIterationsWithinLimit(candidate.get())) {
      ui.messageBox("憑證檔載入失敗, 請重新選擇憑證檔");
      continue;
    }
    if (!platform::findPfxPassword(candidate.get(), password)) {
      ui.messageBox("憑證檔密碼錯誤, 請重新輸入憑證檔密碼");
      continue;
    }
    if (!expectedIssuer.empty()) {
      ParamMap info;
      if (readPfxInfo(candidate.get(), password, info) != code::kSuccess) {
        ui.messageBox("無法讀取憑證資訊, 請重新選擇憑證檔");
        continue;
      }
      if (!sameIssuerElements(expectedIssuer, info["issuer"])) {
        ui.messageBox("憑證內容資訊(憑證簽發者)錯誤, 請重新選擇憑證檔");
        continue;
      }
      if (info["serial"] != expectedSerial) {
        ui.messageBox("憑證內容資訊(憑證序號)錯誤, 請重新選擇憑證檔");
        continue;
      }
    }
    recordPfx(context, path, password);
    pfx = std::move(candidate);
    return code::kSuccess;
  }
}

}  // namespace valo
