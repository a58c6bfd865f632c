/*
 * Lists the NSS certificate databases of the Chromium-family browsers and of the Firefox profiles
 * under a home folder. Firefox profiles come from up to three profiles.ini files (regular, snap
 * and flatpak installs). Each [Profile...] section's Path is resolved and deduplicated by
 * addFolder. databasesOfBrowsers maps deployment browser names to these lists, and
 * hasBrowserDatabase only asks whether some Firefox profile already has a cert9.db.
 */
#include "deploy/browser_databases.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/file_util.h"
#include "core/text_util.h"

namespace valo {
namespace {

constexpr char kChrome[] = "Chrome";
constexpr char kChromeSideBySide[] = "Chrome 64";
constexpr char kFirefox[] = "FireFox";

bool exists(const std::string& path) {
  std::error_code error;
  // The error_code overload gives false on a permission or other error instead of throwing.
  return std::filesystem::exists(path, error);
}

// The profile folders of one profiles.ini section.
struct ProfileSection {
  std::string path;
  // A section without IsRelative is taken as relative.
  bool relative = true;
};

void addFolder(const std::string& iniFolder, const ProfileSection& section,
               std::vector<std::string>& folders) {
  // A section without a Path names no folder.
  if (section.path.empty()) return;
  std::string folder = section.relative ? iniFolder + "/" + section.path : section.path;
  // Normalising removes "." and ".." parts, so a profile named two ways is caught as a duplicate
  // by the search below; the trailing slash that normalising can leave is dropped as well.
  folder = std::filesystem::path(folder).lexically_normal().string();
  if (!folder.empty() && folder.back() == '/') folder.pop_back();
  if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
    folders.push_back(folder);
  }
}

}  // namespace

std::vector<BrowserDatabase> chromeDatabases(const std::string& home) {
  std::vector<BrowserDatabase> databases;
  // The Chromium database is always listed, with create set.
  databases.push_back({kChrome, "Chromium/Chrome", home + "/.pki/nssdb", true, true});
  const std::string snap = home + "/snap/chromium/current";
  // The snap database is listed only when the snap's per-user folder exists.
  if (exists(snap)) {
    databases.push_back({kChrome, "Chromium (snap)", snap + "/.pki/nssdb", true, true});
  }
  return databases;
}

std::vector<std::string> profilesIniFolders(const std::string& iniPath) {
  std::vector<std::string> folders;
  const std::optional<std::string> text = readFileBytes(iniPath);
  if (!text) return folders;
  // Relative Path values are resolved against the folder that holds profiles.ini.
  const std::string iniFolder = std::filesystem::path(iniPath).parent_path().string();
  std::istringstream lines(*text);
  std::string line;
  bool inProfile = false;
  ProfileSection section;
  while (std::getline(lines, line)) {
    line = trimWhiteSpace(line);
    // After trimming, lines starting with ';' or '#' are comments.
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      // The previous profile is added only when its section ends, because Path and IsRelative may
      // appear in either order.
      if (inProfile) addFolder(iniFolder, section, folders);
      // Any header starting with "[Profile" opens a profile, for example "[Profile0]"; other
      // sections are ignored until the next header.
      inProfile = line.rfind("[Profile", 0) == 0;
      section = ProfileSection();
      continue;
    }
    if (!inProfile) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = trimWhiteSpace(line.substr(0, equals));
    const std::string value = trimWhiteSpace(line.substr(equals + 1));
    if (key == "Path") section.path = value;
    // Any value other than "0" counts as relative.
    if (key == "IsRelative") section.relative = value != "0";
  }
  // The last section has no following header, so it is closed here.
  if (inProfile) addFolder(iniFolder, section, folders);
  return folders;
}

std::vector<BrowserDatabase> firefoxDatabases(const std::string& home) {
  const struct {
    const char* ini;
    const char* variant;
  } kInstalls[] = {
      {"/.mozilla/firefox/profiles.ini", ""},
      {"/snap/firefox/common/.mozilla/firefox/profiles.ini", " (snap)"},
      {"/.var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini", " (flatpak)"},
  };
  std::vector<BrowserDatabase> databases;
  for (const auto& install : kInstalls) {
    for (const std::string& folder : profilesIniFolders(home + install.ini)) {
      // A profile without cert9.db is still listed, marked as not started.
      const bool started = exists(folder + "/cert9.db");
      databases.push_back(
          {kFirefox,
           std::string("Firefox") + install.variant + " 設定檔 " + lastPathComponent(folder),
           folder, false, started});
    }
  }
  return databases;
}

std::vector<BrowserDatabase> databasesOfBrowsers(const std::vector<std::string>& browserNames,
                                                 const std::string& home) {
  std::vector<BrowserDatabase> databases;
  bool chrome = false;
  bool firefox = false;
  for (const std::string& name : browserNames) {
    std::vector<BrowserDatabase> more;
    // The flags make "Chrome" and "Chrome 64" together add the Chrome databases only once; unknown
    // names add nothing.
    if ((name == kChrome || name == kChromeSideBySide) && !chrome) {
      chrome = true;
      more = chromeDatabases(home);
    } else if (name == kFirefox && !firefox) {
      firefox = true;
      more = firefoxDatabases(home);
    }
    databases.insert(databases.end(), more.begin(), more.end());
  }
  return databases;
}

bool hasBrowserDatabase(const std::string& home) {
  for (const BrowserDatabase& database : firefoxDatabases(home)) {
    if (database.started) return true;
  }
  return false;
}

}  // namespace valo
