/*
 * Implements the three PFX dialogs as lists of fields bound to their own string members, a chooser
 * for the browse button and an OK check. Each fields() call hands out pointers into the dialog's
 * members, so the dialog must outlive the front end's use of those fields. The save and
 * change-password dialogs hold a copy of the password policy and show its prompt as a rule field.
 * Their accept checks stop at the first refusal, which passes shows in a message box.
 */
#include "pki/pfx_dialogs.h"

#include <optional>
#include <utility>

#include "core/file_util.h"
#include "core/text_util.h"

namespace valo {
namespace {

// Shows `refusal` when there is one; true when there is none.
bool passes(platform::Ui& ui, const std::optional<std::string>& refusal) {
  // Returning false after showing the message lets an accept return this value directly and keep
  // the dialog open.
  if (!refusal) return true;
  ui.messageBox(*refusal);
  return false;
}

platform::DialogChooser pfxFileChooser() {
  return {platform::DialogChooser::Kind::kFile, kPfxBrowseLabel, "", kPfxFileFilterName,
          kPfxFileFilterPattern};
}

using Kind = platform::DialogField::Kind;

}  // namespace

SavePfxDialog::SavePfxDialog(PfxPasswordPolicy policy, std::string initialPath)
    : path(std::move(initialPath)), policy_(std::move(policy)) {}

void SavePfxDialog::folderChosen(const std::string& folder) {
  std::string joined = folder;
  // Example: folder "/home/u/certs" with path "/old/me.pfx" gives "/home/u/certs/me.pfx"; a folder
  // that already ends in the separator does not get a second one.
  if (joined.empty() || joined.back() != kPathSeparator) joined += kPathSeparator;
  path = joined + lastPathComponent(path);
}

std::vector<platform::DialogField> SavePfxDialog::fields() {
  // The pointers reach into this object, and the rule field into the policy copy itself.
  return {{Kind::kPath, "path", "", &path},
          {Kind::kRule, "rule", "", &policy_.prompt},
          {Kind::kPassword, "password", kPasswordLabel, &password},
          {Kind::kPassword, "confirmation", kConfirmationLabel, &confirmation}};
}

platform::DialogChooser SavePfxDialog::chooser() const {
  return {platform::DialogChooser::Kind::kFolder, kPfxBrowseLabel, kFolderChooserTitle, "", ""};
}

bool SavePfxDialog::accept(platform::Ui& ui) const {
  // Blanks are trimmed here only, so a path of spaces is refused, while LoadPfxDialog refuses only
  // an empty path.
  if (trimWhiteSpace(path).empty()) return passes(ui, "憑證儲存路徑未指定\n");
  if (password != confirmation) return passes(ui, "密碼與密碼確認欄位值不同\n");
  if (!passes(ui, policy_.lengthRefusal(password))) return false;
  // An empty password skips the class check but not the length check, so a positive minLength
  // still refuses it.
  return password.empty() || passes(ui, policy_.classRefusal(password));
}

std::vector<platform::DialogField> LoadPfxDialog::fields() {
  return {{Kind::kPath, "path", "", &path},
          {Kind::kPassword, "password", kPasswordLabel, &password}};
}

platform::DialogChooser LoadPfxDialog::chooser() const { return pfxFileChooser(); }

bool LoadPfxDialog::accept(platform::Ui& ui) const {
  // No trimming here: a path of blanks passes this check.
  return !path.empty() || passes(ui, "憑證檔儲存路徑未指定");
}

ChangePfxPasswordDialog::ChangePfxPasswordDialog(PfxPasswordPolicy policy, std::string initialPath)
    : path(std::move(initialPath)), policy_(std::move(policy)) {}

std::vector<platform::DialogField> ChangePfxPasswordDialog::fields() {
  return {{Kind::kPath, "path", "", &path},
          {Kind::kRule, "rule", "", &policy_.prompt},
          {Kind::kPassword, "currentPassword", kCurrentPasswordLabel, &currentPassword},
          {Kind::kPassword, "newPassword", kNewPasswordLabel, &newPassword},
          {Kind::kPassword, "confirmation", kConfirmationLabel, &confirmation}};
}

platform::DialogChooser ChangePfxPasswordDialog::chooser() const { return pfxFileChooser(); }

bool ChangePfxPasswordDialog::accept(platform::Ui& ui) const {
  if (path.empty()) return passes(ui, "憑證檔路徑未指定");
  if (newPassword != confirmation) return passes(ui, "新密碼與新密碼確認值不相同");
  // The class check also runs on an empty new password, so any required class refuses it.
  return passes(ui, policy_.lengthRefusal(newPassword)) &&
         passes(ui, policy_.classRefusal(newPassword));
}

}  // namespace valo
