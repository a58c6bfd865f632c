#ifndef VALO_DEPLOY_BROWSER_DB_IMPORT_H_
#define VALO_DEPLOY_BROWSER_DB_IMPORT_H_

#include <string>
#include <vector>

#include "deploy/browser_databases.h"
#include "deploy/browser_discovery.h"
#include "deploy/nss_database.h"
#include "platform/dialog.h"
#include "session/context.h"

namespace valo {

// The primary password of one browser database, asked for when its keys are protected.
class NssPasswordDialog : public platform::Dialog {
 public:
  static constexpr char kTitle[] = "瀏覽器憑證資料庫密碼";
  static constexpr char kLabel[] = "主密碼:";
  // The dialog's field key; the terminal's --nss-password-file answers it.
  static constexpr char kFieldKey[] = "nssPassword";

  explicit NssPasswordDialog(const BrowserDatabase& database);

  std::string title() const override { return kTitle; }
  std::string heading() const override { return heading_; }
  std::vector<platform::DialogField> fields() override;
  platform::DialogChooser chooser() const override;
  void chosen(const std::string& /*choice*/) override {}
  // Any text may be a password; NSS says whether it is the right one.
  bool accept(platform::Ui& /*ui*/) const override { return true; }

  std::string password;

 private:
  std::string heading_;
};

// What one database got.
struct BrowserDbResult {
  BrowserDatabase database;
  NssImportOutcome outcome;
};

// Whether deployment imports into the browsers' databases: on unless the configuration's
// `depCert.browserDb` (the gateway's settings) or the user's own value `BrowserDb` under
// HKEY_CURRENT_USER\Software\NOSK\VALO is "N".
bool isBrowserDbImportOn(Context& context);

// Imports `identity` into every database of the `browsers` (see databasesOfBrowsers) under
// the home folder, each on its own: a database that cannot be written is reported and the
// next one still gets it. A protected database asks for its primary password through the
// UI. Superseded certificates this program put into a database for the same user are
// removed once the new one is in; what it put where is remembered in
// `<state root>/browser-certs`. Profiles never started are reported, not touched.
std::vector<BrowserDbResult> importIntoBrowserDatabases(Context& context,
                                                        const std::vector<std::string>& browsers,
                                                        const NssIdentity& identity);

// The browsers whose databases a deployment covers: the chosen ones; when no browser
// program was found at all, the ones `selection` (`depCert.selectedBrowser`) names of
// those whose databases exist without a program discovery sees: FireFox (its flatpak),
// when the selection names it or "ALL".
std::vector<std::string> databaseBrowsers(const std::vector<BrowserEntry>& chosen,
                                          bool anyDiscovered, const std::string& selection);

// Whether this computer has a browser a certificate can be deployed to: one that discovery
// finds, or, with the import on, a browser database that deployment reaches without one
// (hasBrowserDatabase).
bool hasDeployableBrowserOrDatabase(Context& context, BrowserDiscovery& discovery);

// One line for one database: "<label>: <what happened> (<folder>)".
std::string browserDbResultLine(const BrowserDbResult& result);

// The message that ends a deployment: which browsers were opened with the page, then one
// line per database (or why there were none).
std::string deploymentSummary(const std::vector<BrowserEntry>& opened, bool importOn,
                              const std::vector<BrowserDbResult>& results);

// The nickname of the user's certificate in the browsers: its common name and the
// program's name.
std::string browserCertNickname(const std::string& commonName);

}  // namespace valo

#endif  // VALO_DEPLOY_BROWSER_DB_IMPORT_H_
