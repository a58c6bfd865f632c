#include "pki/pfx_dialog_flows.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <regex>
#include <vector>

#include "core/file_util.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "pki/held_pfx_copies.h"
#include "pki/pfx_dialogs.h"
#include "pki/pfx_file.h"
#include "platform/file_helpers.h"
#include "platform/pkcs12.h"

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
  static const std::array<std::regex, 6> kPatterns = [] {
    std::array<std::regex, 6> patterns;
    const char* names[] = {"CN", "O", "OU", "S", "L", "C"};
    for (size_t i = 0; i < patterns.size(); ++i) {
      patterns[i] = std::regex(std::string("(\\s*[a-zA-Z]+\\s*=\\s*[^,]+\\s*,\\s*)*(\\s*") +
                               names[i] + "\\s*=\\s*([^,]+))(\\s*,\\s*[a-zA-Z]+\\s*=\\s*[^,]+)*");
    }
    return patterns;
  }();
  return regexReplaceFirst(text, kPatterns[element], "$3");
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
  for (const std::string& keyFile : keyFilesIn(context.config.get("env.userPrivateKeyFolder"))) {
    std::string keyPem;
    if (!platform::readWholeFile(context.platform.ui, keyFile, keyPem) || keyPem.empty()) {
      continue;
    }
    if (writePfxFile(certText, keyPem, pfxPath, password) == code::kSuccess) {
      return code::kSuccess;
    }
  }
  return 1;
}

int savePfxWithDialog(Context& context, const std::string& certText, std::string& path,
                      std::string& password) {
  if (path.empty()) path = context.config.userPfxFilePath();
  password.clear();
  SavePfxDialog dialog(PfxPasswordPolicy::fromConfig(context.config), path);
  while (context.platform.ui.runDialog(dialog)) {
    path = dialog.path;
    password = dialog.password;
    if (path.empty()) {
      context.platform.ui.messageBox("憑證儲存路徑未指定");
    } else if (writePfxFromKeyFiles(context, certText, path, password) == code::kSuccess) {
      recordPfx(context, path, password);
      return code::kSuccess;
    }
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
