#ifndef VALO_DEPLOY_BROWSER_DATABASES_H_
#define VALO_DEPLOY_BROWSER_DATABASES_H_

#include <string>
#include <vector>

namespace valo {

// One certificate database a browser reads (NSS, "sql:" form).
struct BrowserDatabase {
  std::string browser;  // the browser's name as the deployment knows it: "Chrome", "FireFox"
  std::string label;    // how the user recognises it: "Chromium/Chrome", "Firefox 設定檔 x"
  std::string folder;
  bool create = false;  // made as an empty database when absent, as the browser would
  bool started = true;  // false: a Firefox profile never started (no cert9.db), left alone
};

// The databases of Chrome and Chromium under `home`: ~/.pki/nssdb (created when absent, as
// Chromium does on its first start) and the snap Chromium's
// ~/snap/chromium/current/.pki/nssdb when that snap has been set up for the user.
std::vector<BrowserDatabase> chromeDatabases(const std::string& home);

// The Firefox profiles under `home`: every [Profile*] of ~/.mozilla/firefox/profiles.ini,
// of the snap's ~/snap/firefox/common/.mozilla/firefox/profiles.ini and of the flatpak's
// ~/.var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini, each once, its Path
// relative to the file's folder when IsRelative is 1 (and when it is absent), else as
// written. A profile without cert9.db has never been started: `started` is false.
std::vector<BrowserDatabase> firefoxDatabases(const std::string& home);

// The profile folders one profiles.ini names (see firefoxDatabases), in the file's order.
std::vector<std::string> profilesIniFolders(const std::string& iniPath);

// The databases of the deployment's browsers (by name: "Chrome" and "Chrome 64" read the
// Chrome databases, "FireFox" the Firefox profiles), each once, in the browsers' order.
std::vector<BrowserDatabase> databasesOfBrowsers(const std::vector<std::string>& browserNames,
                                                 const std::string& home);

// Whether a started Firefox profile is there to import into (the flatpak's included,
// whose program browser discovery does not list).
bool hasBrowserDatabase(const std::string& home);

}  // namespace valo

#endif  // VALO_DEPLOY_BROWSER_DATABASES_H_
