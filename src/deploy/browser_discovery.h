#ifndef VALO_DEPLOY_BROWSER_DISCOVERY_H_
#define VALO_DEPLOY_BROWSER_DISCOVERY_H_

#include <string>
#include <vector>

#include "platform/services.h"
#include "session/sys_config.h"

namespace valo {

// One supported browser found on this machine.
struct BrowserEntry {
  std::string id;       // "0" Internet Explorer, "1" Microsoft Edge, "2" Chrome, "4" Chrome 64,
                        // "3" FireFox
  std::string name;     // "Internet Explorer", "Microsoft Edge", "Chrome", "Chrome 64", "FireFox"
  std::string path;     // its executable
  std::string version;  // "%d.%d.%d.%d", or "" when unknown (Microsoft Edge only)
  bool operator==(const BrowserEntry&) const = default;
};

// The executables tried, in order, for each browser that the registry does not name.
struct BrowserFallbacks {
  std::vector<std::string> internetExplorer;
  std::vector<std::string> edge;
  std::vector<std::string> chrome;
  std::vector<std::string> chromeSideBySide;
  std::vector<std::string> firefox;
};

// This machine's usual places: Edge /usr/bin/microsoft-edge; Chrome the stable Google
// builds, then Chromium (offered as "Chrome") and its snap; Chrome 64 the unstable Google
// build; FireFox /usr/bin/firefox, firefox-esr and the snap. Internet Explorer has none.
BrowserFallbacks systemBrowserFallbacks();

// Finds the supported browsers and picks the ones a selection text names. Every call looks
// afresh (the registry, the files, the versions), so a browser installed meanwhile counts.
class BrowserDiscovery {
 public:
  BrowserDiscovery(platform::Services services, BrowserFallbacks fallbacks);

  // In the fixed order Internet Explorer, Microsoft Edge, Chrome, Chrome 64, FireFox. Each
  // is looked for under its StartMenuInternet command keys of HKEY_LOCAL_MACHINE (default
  // value, double quotes removed, first non-empty one; the file is not checked), else at
  // the first of its fallbacks that exists. It counts when its major version reaches the
  // minimum (8, none for Edge, 43, 43, 38); a registry command with arguments gives no
  // version, so the browser is then absent (Edge excepted).
  std::vector<BrowserEntry> discoverBrowsers();

  // The discovered browsers that `selection` names: a comma-separated list of browser
  // names and the words "ALL" and "DEFAULT", compared exactly (no trimming, case counts),
  // found only when the whole text is a list of non-empty items. "ALL" gives every browser
  // found; otherwise the default browser (for "DEFAULT") comes first, then the named ones in
  // the order Chrome, FireFox, Internet Explorer, Microsoft Edge, Chrome 64, each once.
  // Empty when none is found or the selection is empty.
  std::vector<BrowserEntry> selectBrowsers(const std::string& selection);

  // The name of the user's default browser: from the default value of
  // Software\Clients\StartMenuInternet of HKEY_CURRENT_USER when it is set ("Google Chrome",
  // "Mozilla Firefox", "Internet Explorer"), else from the desktop's default web browser
  // (xdg-settings, then xdg-mime): google-chrome* and chromium* are "Chrome", firefox*
  // "FireFox". "" for any other browser or none.
  std::string defaultBrowserName();

 private:
  platform::Services services_;
  BrowserFallbacks fallbacks_;
};

// Whether a new or renewed certificate is deployed without asking: `depCert.autoDeploy` is
// exactly "Y".
bool isAutoDeployOn(SysConfig& config);

// Whether any supported browser is installed.
bool hasDeployableBrowser(BrowserDiscovery& discovery);

// The browser names joined by ",", in their order.
std::string joinBrowserNames(const std::vector<BrowserEntry>& browsers);

}  // namespace valo

#endif  // VALO_DEPLOY_BROWSER_DISCOVERY_H_
