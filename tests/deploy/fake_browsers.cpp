/*
 * Builds fake browsers for tests as small shell scripts in the test's own folder. Each script
 * answers `--version` itself, and the same version line is handed to the FakeShell. installAll()
 * makes them findable: Internet Explorer through a registry command and the others through the
 * fallback lists. The constructor creates the folder, so install() can write into it right away.
 */
#include "deploy/fake_browsers.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace valo::test {

FakeBrowsers::FakeBrowsers(const std::string& folder, FakeShell& shell,
                           platform::Registry& registry)
    : folder_(folder), shell_(shell), registry_(registry) {
  std::filesystem::create_directories(folder_);
}

// The version is echoed inside single quotes, which is why version lines must hold none. Other
// starts write the arguments to a temporary file and then move it, so "<path>.args" only ever
// appears complete.
std::string FakeBrowsers::install(const std::string& file, std::optional<std::string> versionLine) {
  const std::string path = folder_ + "/" + file;
  {
    std::ofstream out(path);
    // A real program too: it answers --version itself and records any other start.
    out << "#!/bin/sh\n";
    out << "if [ \"$1\" = --version ]; then\n";
    if (versionLine) out << "  echo '" << *versionLine << "'\n";
    out << "  exit 0\nfi\necho \"$@\" > \"$0.args.tmp\" && mv \"$0.args.tmp\" \"$0.args\"\n";
  }
  ::chmod(path.c_str(), 0755);
  // The FakeShell receives the same version line, so it can answer `--version` without running the
  // script.
  shell_.setFirstLine(path, std::move(versionLine));
  return path;
}

void FakeBrowsers::registerCommand(const std::string& client, const std::string& command) {
  registry_.setValue(platform::RegistryRoot::kLocalMachine,
                     "SOFTWARE\\Clients\\StartMenuInternet\\" + client + "\\shell\\open\\command",
                     "", platform::RegistryValue::String(command));
}

void FakeBrowsers::installAll() {
  // Internet Explorer gets no fallback; it is found only through this registry command, with its
  // path quoted.
  registerCommand("IEXPLORE.EXE", "\"" + install("iexplore", "11.0.9600.19000") + "\"");
  fallbacks_.edge = {install("microsoft-edge", std::nullopt)};
  // The first Chrome path is never installed, so discovery has to move past it to the second.
  fallbacks_.chrome = {folder_ + "/missing-chrome",
                       install("google-chrome", "Google Chrome 120.0.6099.109")};
  fallbacks_.chromeSideBySide = {
      install("google-chrome-unstable", "Google Chrome 121.0.6167.8 dev")};
  fallbacks_.firefox = {install("firefox", "Mozilla Firefox 115.6.0esr")};
}

std::string namesOf(const std::vector<BrowserEntry>& browsers) {
  return joinBrowserNames(browsers);
}

}  // namespace valo::test
