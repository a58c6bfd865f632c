#ifndef VALO_DEPLOY_DEPLOY_DIALOGS_H_
#define VALO_DEPLOY_DEPLOY_DIALOGS_H_

#include <string>
#include <vector>

#include "deploy/browser_discovery.h"
#include "platform/dialog.h"
#include "platform/ui.h"

namespace valo {

// What the two deployment dialogs share: the list of the installed browsers, found when
// the dialog is made (it is made just before it is shown), with the browsers the
// configuration names pre-selected.
class BrowserChoiceDialog : public platform::Dialog {
 public:
  static constexpr char kTitle[] = "瀏覽器憑證安裝資訊設定";
  static constexpr char kHeading[] = "請選擇目的瀏覽器:";
  static constexpr char kNoBrowserMessage[] = "未指定目的瀏覽器";

  // `singleChoice` exactly "Y" lets the user choose one browser only (any other text,
  // several). `preselection`: browser names separated by ","; each piece selects the item
  // of exactly that name, only the first piece is tried in single-choice mode, pieces that
  // name no item are ignored.
  BrowserChoiceDialog(BrowserDiscovery& discovery, const platform::Environment& environment,
                      const std::string& singleChoice, const std::string& preselection);

  bool singleChoice() const { return singleChoice_; }
  const std::vector<BrowserEntry>& discoveredBrowsers() const { return discovered_; }
  // The list items: one per discovered browser, in discovery order.
  const std::vector<platform::DialogChoice>& browserChoices() const { return choices_; }
  std::vector<platform::DialogChoice>& browserChoices() { return choices_; }

  // After OK: the browsers of the selected items, in list order (discovery order, not the
  // order they were selected in).
  std::vector<BrowserEntry> chosenBrowsers() const;

  std::string title() const override { return kTitle; }
  std::string heading() const override { return kHeading; }
  platform::DialogChooser chooser() const override;
  void chosen(const std::string& /*choice*/) override {}

 protected:
  // The list as a dialog field, key "browsers".
  platform::DialogField browserListField();
  // Shows "未指定目的瀏覽器" when nothing is selected; true when something is.
  bool checkSelection(platform::Ui& ui) const;

 private:
  bool singleChoice_;
  std::vector<BrowserEntry> discovered_;
  std::vector<platform::DialogChoice> choices_;
};

// The deployment dialog of a certificate from the store (CVALODepCertDlg): the browsers
// and the password that protects the package handed to them.
class DeployCertDialog : public BrowserChoiceDialog {
 public:
  static constexpr char kPasswordHeading[] = "請設定憑證保護密碼:";
  static constexpr char kPasswordLabel[] = "憑證密碼:";
  static constexpr char kConfirmationLabel[] = "憑證密碼確認:";
  static constexpr char kMismatchMessage[] = "瀏覽器憑證密碼與密碼確認不同";

  using BrowserChoiceDialog::BrowserChoiceDialog;

  // "browsers", then the heading line "passwordHeading" and the two password fields.
  std::vector<platform::DialogField> fields() override;
  // Refuses, in this order, no selected browser ("未指定目的瀏覽器", also when the passwords
  // differ) and a confirmation that differs from the password in any way. An empty
  // password is accepted.
  bool accept(platform::Ui& ui) const override;

  std::string password;
  std::string confirmation;

 private:
  std::string passwordHeading_ = kPasswordHeading;
};

// The deployment dialog of a certificate from the PFX file (CVALODepCertNoPwdDlg): the
// browsers only, the package password being the program's own.
class DeployCertNoPasswordDialog : public BrowserChoiceDialog {
 public:
  using BrowserChoiceDialog::BrowserChoiceDialog;

  std::vector<platform::DialogField> fields() override { return {browserListField()}; }
  // Refuses only an empty selection ("未指定目的瀏覽器").
  bool accept(platform::Ui& ui) const override { return checkSelection(ui); }
};

}  // namespace valo

#endif  // VALO_DEPLOY_DEPLOY_DIALOGS_H_
