/*
 * Finds the icon to show next to a browser in the deployment dialog by reading freedesktop desktop
 * entries. applicationFolders lists the applications folders to search, most personal first.
 * browserIcon reads each folder's .desktop files in sorted name order and asks iconOfEntry for
 * each one. The first non-empty Icon= whose Exec program has the same file name as the browser
 * executable wins. When no entry matches, the executable's file name is used as an icon-theme
 * name.
 */
#include "deploy/browser_icon.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/text_util.h"

namespace valo {
namespace {

// The folders that hold desktop entries, most personal first.
std::vector<std::string> applicationFolders(const platform::Environment& environment) {
  // Example: with XDG_DATA_HOME unset, HOME=/home/u and XDG_DATA_DIRS unset, this gives
  // /home/u/.local/share/applications, /usr/local/share/applications and /usr/share/applications.
  std::vector<std::string> folders;
  std::string dataHome = environment.get("XDG_DATA_HOME");
  if (dataHome.empty() && !environment.get("HOME").empty()) {
    dataHome = environment.get("HOME") + "/.local/share";
  }
  if (!dataHome.empty()) folders.push_back(dataHome + "/applications");
  std::string dataDirs = environment.get("XDG_DATA_DIRS");
  if (dataDirs.empty()) dataDirs = "/usr/local/share:/usr/share";
  // Empty pieces such as the middle of "a::b" are skipped rather than turned into "/applications".
  for (const std::string& dir : splitText(dataDirs, ":")) {
    if (!dir.empty()) folders.push_back(dir + "/applications");
  }
  return folders;
}

// The Icon= of a desktop entry whose Exec program is named `program`, or "".
std::string iconOfEntry(const std::string& entryPath, const std::string& program) {
  std::ifstream in(entryPath);
  std::string line;
  std::string exec;
  std::string icon;
  // Keys are read only inside [Desktop Entry], so Exec= and Icon= of action groups never count.
  bool inMainGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup) continue;
    // A later Exec= or Icon= in the group overwrites an earlier one.
    if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
    if (line.rfind("Icon=", 0) == 0) icon = line.substr(5);
  }
  // The program is the text before the first space and is compared by file name only. So
  // "Exec=/usr/bin/firefox %u" matches an executable /snap/bin/firefox. An entry without Icon=
  // still gives "".
  const std::string execProgram = exec.substr(0, exec.find(' '));
  if (execProgram.empty() || lastPathComponent(execProgram) != program) return "";
  return icon;
}

}  // namespace

std::string browserIcon(const platform::Environment& environment, const std::string& executable) {
  const std::string program = lastPathComponent(executable);
  for (const std::string& folder : applicationFolders(environment)) {
    std::error_code error;
    std::vector<std::string> entries;
    // A folder that cannot be listed, or that fails midway, contributes only the entries read
    // before the error.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() == ".desktop") entries.push_back(it->path().string());
    }
    // directory_iterator has no set order, so sorting makes the choice between several matching
    // entries repeatable.
    std::sort(entries.begin(), entries.end());
    for (const std::string& entry : entries) {
      std::string icon = iconOfEntry(entry, program);
      if (!icon.empty()) return icon;
    }
  }
  return program;
}

}  // namespace valo
