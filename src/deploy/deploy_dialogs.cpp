/*
 * Implements the browser-choice dialogs. The base class finds the browsers, builds one list item
 * per browser with its icon, and marks the pre-selected ones. After OK, chosenBrowsers maps the
 * selected items back to browser entries by name. The password variant adds its fields and checks
 * that the two passwords match. The choice field points into the dialog's own list, so selections
 * made in the view land in choices_ directly.
 */
#include "deploy/deploy_dialogs.h"

#include <algorithm>

#include "core/text_util.h"
#include "deploy/browser_icon.h"

namespace valo {

using Kind = platform::DialogField::Kind;

// Discovery runs once, in the initializer, so the list reflects the machine at the moment the
// dialog is built.
BrowserChoiceDialog::BrowserChoiceDialog(BrowserDiscovery& discovery,
                                         const platform::Environment& environment,
                                         const std::string& singleChoice,
                                         const std::string& preselection)
    : singleChoice_(singleChoice == "Y"), discovered_(discovery.discoverBrowsers()) {
  for (const BrowserEntry& browser : discovered_) {
    // Every item starts unselected; only the pre-selection below marks items.
    choices_.push_back({browser.name, browserIcon(environment, browser.path), false});
  }
  for (const std::string& piece : splitText(preselection, ",")) {
    auto item = std::find_if(choices_.begin(), choices_.end(),
                             [&piece](const platform::DialogChoice& c) { return c.text == piece; });
    if (item != choices_.end()) item->selected = true;
    // In single-choice mode only the first piece is tried, even when it matches no item.
    if (singleChoice_) break;
  }
}

platform::DialogChooser BrowserChoiceDialog::chooser() const {
  // No chooser button; kNone with empty texts.
  return {platform::DialogChooser::Kind::kNone, "", "", "", ""};
}

std::vector<BrowserEntry> BrowserChoiceDialog::chosenBrowsers() const {
  std::vector<BrowserEntry> chosen;
  for (const platform::DialogChoice& choice : choices_) {
    if (!choice.selected) continue;
    // Items are matched back to browsers by their display name, and discovery gives each name
    // once.
    auto browser = std::find_if(discovered_.begin(), discovered_.end(),
                                [&choice](const BrowserEntry& b) { return b.name == choice.text; });
    if (browser != discovered_.end()) chosen.push_back(*browser);
  }
  return chosen;
}

platform::DialogField BrowserChoiceDialog::browserListField() {
  // The field holds a pointer to choices_, so the dialog must outlive any use of the field.
  platform::DialogField field{Kind::kChoiceList, "browsers", "", nullptr};
  field.choices = &choices_;
  field.singleChoice = singleChoice_;
  return field;
}

bool BrowserChoiceDialog::checkSelection(platform::Ui& ui) const {
  const bool any = std::any_of(choices_.begin(), choices_.end(),
                               [](const platform::DialogChoice& c) { return c.selected; });
  if (!any) ui.messageBox(kNoBrowserMessage);
  return any;
}

std::vector<platform::DialogField> DeployCertDialog::fields() {
  return {browserListField(),
          {Kind::kRule, "passwordHeading", "", &passwordHeading_},
          {Kind::kPassword, "password", kPasswordLabel, &password},
          {Kind::kPassword, "confirmation", kConfirmationLabel, &confirmation}};
}

bool DeployCertDialog::accept(platform::Ui& ui) const {
  if (!checkSelection(ui)) return false;
  // An exact comparison: any difference, including case or spaces, is refused.
  if (password != confirmation) {
    ui.messageBox(kMismatchMessage);
    return false;
  }
  return true;
}

}  // namespace valo
