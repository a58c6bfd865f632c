#include "pki/pfx_dialogs.h"

#include <optional>
#include <utility>

#include "core/file_util.h"
#include "core/text_util.h"

namespace valo {
namespace {

// Shows `refusal` when there is one; true when there is none.
bool passes(platform::Ui& ui, const std::optional<std::string>& refusal) {
  if (!refusal) return true;
  ui.messageBox(*refusal);
  return false;
}

}  // namespace

SavePfxDialog::SavePfxDialog(PfxPasswordPolicy policy, std::string initialPath)
    : path(std::move(initialPath)), policy_(std::move(policy)) {}

void SavePfxDialog::folderChosen(const std::string& folder) {
  std::string joined = folder;
  if (joined.empty() || joined.back() != kPathSeparator) joined += kPathSeparator;
  path = joined + lastPathComponent(path);
}

bool SavePfxDialog::accept(platform::Ui& ui) const {
  if (trimWhiteSpace(path).empty()) return passes(ui, "憑證儲存路徑未指定\n");
  if (password != confirmation) return passes(ui, "密碼與密碼確認欄位值不同\n");
  if (!passes(ui, policy_.lengthRefusal(password))) return false;
  return password.empty() || passes(ui, policy_.classRefusal(password));
}

bool LoadPfxDialog::accept(platform::Ui& ui) const {
  return !path.empty() || passes(ui, "憑證檔儲存路徑未指定");
}

ChangePfxPasswordDialog::ChangePfxPasswordDialog(PfxPasswordPolicy policy, std::string initialPath)
    : path(std::move(initialPath)), policy_(std::move(policy)) {}

bool ChangePfxPasswordDialog::accept(platform::Ui& ui) const {
  if (path.empty()) return passes(ui, "憑證檔路徑未指定");
  if (newPassword != confirmation) return passes(ui, "新密碼與新密碼確認值不相同");
  return passes(ui, policy_.lengthRefusal(newPassword)) &&
         passes(ui, policy_.classRefusal(newPassword));
}

}  // namespace valo
