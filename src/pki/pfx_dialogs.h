#ifndef VALO_PKI_PFX_DIALOGS_H_
#define VALO_PKI_PFX_DIALOGS_H_

#include <string>
#include <vector>

#include "pki/pfx_password_policy.h"
#include "platform/dialog.h"
#include "platform/ui.h"

namespace valo {

// The three PFX dialogs without a toolkit: their fields, their browse handlers and their
// OK handlers, shown by any front end through platform::Ui::runDialog.

// Texts the views share.
inline constexpr char kPfxBrowseLabel[] = "瀏覽";
inline constexpr char kPfxFileFilterName[] = "PFX File(*.pfx)";
inline constexpr char kPfxFileFilterPattern[] = "*.pfx";

// Where a new PFX file goes and its password (CVALOSavePfxDlg).
class SavePfxDialog : public platform::Dialog {
 public:
  static constexpr char kTitle[] = "憑證檔儲存資訊";
  static constexpr char kHeading[] = "請指定憑證儲存資料夾路徑及檔案名稱:";
  static constexpr char kPasswordLabel[] = "憑證檔密碼:";
  static constexpr char kConfirmationLabel[] = "憑證檔密碼確認:";
  static constexpr char kFolderChooserTitle[] = "請選擇憑證檔儲存資料夾";

  SavePfxDialog(PfxPasswordPolicy policy, std::string initialPath);

  const PfxPasswordPolicy& policy() const { return policy_; }
  // The rule line under the path.
  const std::string& ruleText() const { return policy_.prompt; }

  // The browse handler: `folder` is the folder the user picked. The file name typed so
  // far (what follows the last separator) is kept under the new folder.
  void folderChosen(const std::string& folder);
  void chosen(const std::string& choice) override { folderChosen(choice); }
  std::string title() const override { return kTitle; }
  std::string heading() const override { return kHeading; }
  std::vector<platform::DialogField> fields() override;
  platform::DialogChooser chooser() const override;

  // The OK handler. Checks, in order: a path that is not only blanks, the confirmation,
  // the length, and (for a non-empty password) the character classes. The first failure
  // is shown in a message box and the dialog stays open (false).
  bool accept(platform::Ui& ui) const override;

  std::string path;
  std::string password;
  std::string confirmation;

 private:
  PfxPasswordPolicy policy_;
};

// An existing PFX file and its password (CVALOLoadPfxDlg). The password may be empty.
class LoadPfxDialog : public platform::Dialog {
 public:
  static constexpr char kTitle[] = "憑證檔儲存資訊";
  static constexpr char kHeading[] = "請指定憑證檔儲存路徑:";
  static constexpr char kPasswordLabel[] = "憑證檔密碼:";

  explicit LoadPfxDialog(std::string initialPath) : path(std::move(initialPath)) {}

  // The browse handler: the "*.pfx" file the user picked.
  void fileChosen(const std::string& file) { path = file; }
  void chosen(const std::string& choice) override { fileChosen(choice); }
  std::string title() const override { return kTitle; }
  std::string heading() const override { return kHeading; }
  std::vector<platform::DialogField> fields() override;
  platform::DialogChooser chooser() const override;
  // The OK handler: refuses only an empty path.
  bool accept(platform::Ui& ui) const override;

  std::string path;
  std::string password;
};

// A PFX file, its current password and a new one (CVALOChgPfxPwdDlg).
class ChangePfxPasswordDialog : public platform::Dialog {
 public:
  static constexpr char kTitle[] = "憑證檔密碼變更";
  static constexpr char kHeading[] = "請指定憑證檔儲存路徑";
  static constexpr char kCurrentPasswordLabel[] = "目前密碼:";
  static constexpr char kNewPasswordLabel[] = "新密碼:";
  static constexpr char kConfirmationLabel[] = "新密碼確認:";

  ChangePfxPasswordDialog(PfxPasswordPolicy policy, std::string initialPath);

  const PfxPasswordPolicy& policy() const { return policy_; }
  const std::string& ruleText() const { return policy_.prompt; }

  void fileChosen(const std::string& file) { path = file; }
  void chosen(const std::string& choice) override { fileChosen(choice); }
  std::string title() const override { return kTitle; }
  std::string heading() const override { return kHeading; }
  std::vector<platform::DialogField> fields() override;
  platform::DialogChooser chooser() const override;

  // The OK handler. Checks, in order: a path, the confirmation of the new password, its
  // length and its character classes (also when it is empty). The current password is
  // checked by opening the file, not here.
  bool accept(platform::Ui& ui) const override;

  std::string path;
  std::string currentPassword;
  std::string newPassword;
  std::string confirmation;

 private:
  PfxPasswordPolicy policy_;
};

}  // namespace valo

#endif  // VALO_PKI_PFX_DIALOGS_H_
