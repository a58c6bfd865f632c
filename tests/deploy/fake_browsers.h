#ifndef VALO_TESTS_DEPLOY_FAKE_BROWSERS_H_
#define VALO_TESTS_DEPLOY_FAKE_BROWSERS_H_

#include <string>

#include "deploy/browser_discovery.h"
#include "platform/registry.h"
#include "support/fake_shell.h"

namespace valo::test {

// Browsers of a test: executables in a folder of the test's own, found through the
// fallbacks of this set only (never the machine's), answering `--version` through the
// FakeShell, and registrations in the test's registry.
class FakeBrowsers {
 public:
  FakeBrowsers(const std::string& folder, FakeShell& shell, platform::Registry& registry);

  // Installs the executable `file` with `versionLine` as its `--version` answer (nullopt:
  // it answers nothing), in the FakeShell and as a script that a real shell runs; started
  // otherwise, the script writes its arguments to `<path>.args`. Returns its path. It is
  // found only once named by fallbacks() or a registry key. The version lines hold no
  // single quote.
  std::string install(const std::string& file, std::optional<std::string> versionLine);

  // The common set: Internet Explorer registered (version 11), Edge found at its fallback
  // (no version), Chrome (120), Chrome 64 (121), FireFox (115).
  void installAll();

  // Registers `command` as the StartMenuInternet command of `client` (e.g.
  // "IEXPLORE.EXE") under HKEY_LOCAL_MACHINE\SOFTWARE\Clients.
  void registerCommand(const std::string& client, const std::string& command);

  BrowserFallbacks& fallbacks() { return fallbacks_; }
  const std::string& folder() const { return folder_; }

  // The paths installAll() uses.
  std::string internetExplorer() const { return folder_ + "/iexplore"; }
  std::string edge() const { return folder_ + "/microsoft-edge"; }
  std::string chrome() const { return folder_ + "/google-chrome"; }
  std::string chromeSideBySide() const { return folder_ + "/google-chrome-unstable"; }
  std::string firefox() const { return folder_ + "/firefox"; }

 private:
  std::string folder_;
  FakeShell& shell_;
  platform::Registry& registry_;
  BrowserFallbacks fallbacks_;
};

// The names of the entries, joined by ",".
std::string namesOf(const std::vector<BrowserEntry>& browsers);

}  // namespace valo::test

#endif  // VALO_TESTS_DEPLOY_FAKE_BROWSERS_H_
