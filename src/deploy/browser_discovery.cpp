/*
 * Finds installed browsers and picks the ones a deployment opens. discoverBrowsers walks a fixed
 * table. For each kind it reads an install command from the registry, falls back to known file
 * paths, and keeps the browser only when its version meets the kind's minimum. selectBrowsers
 * filters that list by a comma-separated selection of names, "ALL" and "DEFAULT". The default
 * browser comes from the registry or from the desktop's xdg tools. A BrowserDiscovery holds only
 * the services and fallback paths it was built with.
 */
#include "deploy/browser_discovery.h"

#include <algorithm>
#include <filesystem>

#include "core/text_util.h"
#include "deploy/browser_version.h"
#include "deploy/registry_text.h"

namespace valo {
namespace {

using platform::RegistryRoot;

constexpr char kInternetExplorer[] = "Internet Explorer";
constexpr char kEdge[] = "Microsoft Edge";
constexpr char kChrome[] = "Chrome";
constexpr char kChromeSideBySide[] = "Chrome 64";
constexpr char kFirefox[] = "FireFox";

// One row of the browser table.
struct BrowserKind {
  // The id stored in BrowserEntry; it does not follow table order ("4" precedes "3").
  const char* id;
  const char* name;
  std::vector<std::string> commandKeys;  // under HKEY_LOCAL_MACHINE, tried in order
  // Member pointer selecting which BrowserFallbacks list gives this kind's file paths.
  std::vector<std::string> BrowserFallbacks::*fallbacks;
  int minimumMajor;  // 0: no version check
};

std::string commandKey(const std::string& prefix, const std::string& client) {
  return prefix + "Clients\\StartMenuInternet\\" + client + "\\shell\\open\\command";
}

const std::vector<BrowserKind>& browserTable() {
  // Built on the first call and kept for the rest of the program.
  static const std::vector<BrowserKind> table = [] {
    const std::string wow = "SOFTWARE\\Wow6432Node\\";
    const std::string native = "SOFTWARE\\";
    std::vector<std::string> firefoxKeys;
    // Each Firefox client name is tried under the 32-bit view first, then the native one.
    for (const std::string& prefix : {wow, native}) {
      for (const char* client :
           {"Firefox-308046B0AF4A39CB", "Firefox-E7CF176E110C211B", "FIREFOX.EXE"}) {
        firefoxKeys.push_back(commandKey(prefix, client));
      }
    }
    return std::vector<BrowserKind>{
        {"0",
         kInternetExplorer,
         {commandKey(wow, "IEXPLORE.EXE"), commandKey(native, "IEXPLORE.EXE")},
         &BrowserFallbacks::internetExplorer,
         8},
        {"1",
         kEdge,
         {commandKey("SOFTWARE\\WOW6432Node\\", "Microsoft Edge"),
          commandKey(native, "Microsoft Edge")},
         &BrowserFallbacks::edge,
         0},
        {"2",
         kChrome,
         {commandKey(wow, "Google Chrome"), commandKey(native, "Google Chrome")},
         &BrowserFallbacks::chrome,
         43},
        {"4", kChromeSideBySide, {}, &BrowserFallbacks::chromeSideBySide, 43},
        {"3", kFirefox, firefoxKeys, &BrowserFallbacks::firefox, 38},
    };
  }();
  return table;
}

bool fileExists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

// The items of a selection text, or nothing when it is not a list of non-empty items (the
// form the anchored patterns "^([^,]+,)*NAME(,[^,]+)*$" accept).
std::vector<std::string> selectionItems(const std::string& selection) {
  std::vector<std::string> items = splitText(selection, ",");
  // Rejects an empty selection, a trailing comma (which splitText drops silently), and leading or
  // doubled commas (empty items). Example: "Chrome," and ",Chrome" give no items, so nothing is
  // selected.
  const bool wellFormed = !selection.empty() && selection.back() != ',' &&
                          std::none_of(items.begin(), items.end(),
                                       [](const std::string& item) { return item.empty(); });
  if (!wellFormed) items.clear();
  return items;
}

bool hasItem(const std::vector<std::string>& items, const std::string& name) {
  return std::find(items.begin(), items.end(), name) != items.end();
}

const BrowserEntry* findByName(const std::vector<BrowserEntry>& browsers, const std::string& name) {
  for (const BrowserEntry& entry : browsers) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

// The browser name of a desktop entry name ("firefox-esr.desktop", "chromium.desktop").
std::string browserNameOfDesktopEntry(const std::string& entry) {
  if (entry.rfind("google-chrome", 0) == 0 || entry.rfind("chromium", 0) == 0) return kChrome;
  if (entry.rfind("firefox", 0) == 0) return kFirefox;
  return "";
}

constexpr std::chrono::milliseconds kDesktopQueryTimeLimit(5000);

}  // namespace

BrowserFallbacks systemBrowserFallbacks() {
  BrowserFallbacks fallbacks;
  fallbacks.edge = {"/usr/bin/microsoft-edge"};
  fallbacks.chrome = {"/usr/bin/google-chrome-stable", "/usr/bin/google-chrome",
                      "/usr/bin/chromium", "/usr/bin/chromium-browser", "/snap/bin/chromium"};
  fallbacks.chromeSideBySide = {"/usr/bin/google-chrome-unstable"};
  fallbacks.firefox = {"/usr/bin/firefox", "/usr/bin/firefox-esr", "/snap/bin/firefox"};
  return fallbacks;
}

BrowserDiscovery::BrowserDiscovery(platform::Services services, BrowserFallbacks fallbacks)
    : services_(services), fallbacks_(std::move(fallbacks)) {}

std::vector<BrowserEntry> BrowserDiscovery::discoverBrowsers() {
  std::vector<BrowserEntry> found;
  for (const BrowserKind& kind : browserTable()) {
    std::string path;
    for (const std::string& key : kind.commandKeys) {
      // Quote characters are stripped from the command; the first key with a non-empty value wins.
      path = replaceAll(readRegistryText(services_.registry, RegistryRoot::kLocalMachine, key, ""),
                        "\"", "");
      if (!path.empty()) break;
    }
    if (path.empty()) {
      // Fallback paths are tried only when no registry key gave a path; the first existing file
      // wins.
      for (const std::string& candidate : fallbacks_.*kind.fallbacks) {
        if (fileExists(candidate)) {
          path = candidate;
          break;
        }
      }
    }
    if (path.empty()) continue;
    const std::string version = fileVersionText(services_.shell, path);
    if (kind.minimumMajor > 0) {
      const std::string major = majorVersionText(version);
      // A kind with a minimum is skipped when its major version is unknown or lower. Example:
      // major "42" drops Chrome, whose minimum is 43.
      if (major.empty() || leadingDigitsToInt(major) < kind.minimumMajor) continue;
    }
    found.push_back(BrowserEntry{kind.id, kind.name, path, version});
  }
  return found;
}

std::vector<BrowserEntry> BrowserDiscovery::selectBrowsers(const std::string& selection) {
  const std::vector<BrowserEntry> found = discoverBrowsers();
  // Nothing is chosen when no browser is found or the selection is empty.
  if (found.empty() || selection.empty()) return {};
  const std::vector<std::string> items = selectionItems(selection);
  // "ALL" returns every found browser in table order.
  if (hasItem(items, "ALL")) return found;

  std::vector<BrowserEntry> chosen;
  std::string defaultName;
  // The default browser, when found, comes first, and the check on defaultName below keeps the
  // loop from adding it again.
  if (hasItem(items, "DEFAULT")) {
    defaultName = defaultBrowserName();
    if (const BrowserEntry* entry = findByName(found, defaultName)) chosen.push_back(*entry);
  }
  // Named browsers follow in this fixed order, not in the selection's order.
  for (const char* name : {kChrome, kFirefox, kInternetExplorer, kEdge, kChromeSideBySide}) {
    if (name == defaultName || !hasItem(items, name)) continue;
    if (const BrowserEntry* entry = findByName(found, name)) chosen.push_back(*entry);
  }
  return chosen;
}

std::string BrowserDiscovery::defaultBrowserName() {
  const std::string registered = readRegistryText(services_.registry, RegistryRoot::kCurrentUser,
                                                  "Software\\Clients\\StartMenuInternet", "");
  // A registry value decides even when it names none of the three browsers, giving an empty name;
  // the desktop tools are asked only when it is empty.
  if (!registered.empty()) {
    if (registered == "Google Chrome") return kChrome;
    if (registered == "Mozilla Firefox") return kFirefox;
    if (registered == "Internet Explorer") return kInternetExplorer;
    return "";
  }
  std::optional<std::string> entry = services_.shell.runForFirstLine(
      "xdg-settings", {"get", "default-web-browser"}, kDesktopQueryTimeLimit);
  // xdg-mime is the second try when xdg-settings gives no line or only blanks.
  if (!entry || trimWhiteSpace(*entry).empty()) {
    entry = services_.shell.runForFirstLine(
        "xdg-mime", {"query", "default", "x-scheme-handler/https"}, kDesktopQueryTimeLimit);
  }
  // An unrecognised desktop entry gives an empty name, which matches no found browser.
  return entry ? browserNameOfDesktopEntry(trimWhiteSpace(*entry)) : "";
}

// Only the exact value "Y" turns automatic deployment on.
bool isAutoDeployOn(SysConfig& config) { return config.get("depCert.autoDeploy") == "Y"; }

bool hasDeployableBrowser(BrowserDiscovery& discovery) {
  // Runs a full discovery, with its registry, file and version queries, on every call.
  return !discovery.discoverBrowsers().empty();
}

std::string joinBrowserNames(const std::vector<BrowserEntry>& browsers) {
  std::string names;
  for (const BrowserEntry& entry : browsers) {
    // Names are joined by a bare comma, with no space.
    if (!names.empty()) names += ',';
    names += entry.name;
  }
  return names;
}

}  // namespace valo
