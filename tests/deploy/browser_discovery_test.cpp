// Which browsers are installed and which of them a selection text names, with fake
// browser executables and registrations in the test's own registry.
#include "deploy/browser_discovery.h"

#include <gtest/gtest.h>

#include <fstream>

#include "deploy/browser_version.h"
#include "deploy/fake_browsers.h"
#include "deploy/registry_text.h"
#include "support/test_platform.h"

namespace valo::test {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

class BrowserDiscoveryTest : public ::testing::Test {
 protected:
  // Each call builds a new BrowserDiscovery from the current registry, shell and fallbacks, so
  // changes a test makes between calls are seen.
  BrowserDiscovery discovery() {
    return BrowserDiscovery(platform_.services(), browsers_.fallbacks());
  }
  // The names come back comma-joined in the form the expected strings below use.
  std::string discovered() { return namesOf(discovery().discoverBrowsers()); }
  std::string selected(const std::string& selection) {
    return namesOf(discovery().selectBrowsers(selection));
  }
  // The value written here is the per-user registered default browser that DEFAULT resolves to.
  void setUserDefault(const std::string& name) {
    platform_.registry.setValue(RegistryRoot::kCurrentUser, "Software\\Clients\\StartMenuInternet",
                                "", RegistryValue::String(name));
  }

  TestPlatform platform_;
  // Declared after platform_ so that the home folder, shell and registry it refers to are
  // constructed first.
  FakeBrowsers browsers_{platform_.home.path("browsers"), platform_.shell, platform_.registry};
};

TEST_F(BrowserDiscoveryTest, FindsTheBrowsersInTableOrderWithTheirVersions) {
  browsers_.installAll();
  const std::vector<BrowserEntry> found = discovery().discoverBrowsers();
  // The order follows the table, not the ids: "Chrome 64" (id 4) comes before FireFox (id 3), and
  // Edge is listed with an empty version.
  const std::vector<BrowserEntry> expected = {
      {"0", "Internet Explorer", browsers_.internetExplorer(), "11.0.9600.19000"},
      {"1", "Microsoft Edge", browsers_.edge(), ""},
      {"2", "Chrome", browsers_.chrome(), "120.0.6099.109"},
      {"4", "Chrome 64", browsers_.chromeSideBySide(), "121.0.6167.8"},
      {"3", "FireFox", browsers_.firefox(), "115.6.0.0"},
  };
  EXPECT_EQ(found, expected);
  // The registry's quoted command lost its quotes; the version came from --version.
  bool askedVersion = false;
  // The last run of the Chrome executable must have had exactly "--version" as its arguments.
  for (const auto& run : platform_.shell.runs()) {
    if (run.executable == browsers_.chrome()) {
      askedVersion = run.arguments == std::vector<std::string>{"--version"};
    }
  }
  EXPECT_TRUE(askedVersion);
}

// Below-minimum versions drop IE 7, Chrome 42 and Firefox 37. Chrome 43 is kept for the
// side-by-side slot, and Edge is kept with no version at all.
TEST_F(BrowserDiscoveryTest, VersionsBelowTheMinimumAreAbsentEdgeNeedsNone) {
  browsers_.registerCommand("IEXPLORE.EXE",
                            browsers_.install("ie7", "Internet Explorer 7.0.5730.13"));
  browsers_.fallbacks().chrome = {browsers_.install("chrome42", "Google Chrome 42.0.2311.90")};
  browsers_.fallbacks().chromeSideBySide = {browsers_.install("sxs", "Google Chrome 43.0.1.1")};
  browsers_.fallbacks().firefox = {browsers_.install("ff37", "Mozilla Firefox 37.0.2")};
  browsers_.fallbacks().edge = {browsers_.install("edge", "no version here")};
  EXPECT_EQ(discovered(), "Microsoft Edge,Chrome 64");

  // Chrome 43 and Firefox 38 are the first accepted.
  browsers_.fallbacks().chrome = {browsers_.install("chrome43", "Chromium 43.0.2357.130")};
  browsers_.fallbacks().firefox = {browsers_.install("ff38", "Mozilla Firefox 38.0")};
  EXPECT_EQ(discovered(), "Microsoft Edge,Chrome,Chrome 64,FireFox");
  // The first file that exists is the browser, even one that tells no version.
  browsers_.fallbacks().firefox = {browsers_.install("ff-silent", std::nullopt),
                                   browsers_.install("ff38b", "Mozilla Firefox 38.0")};
  // ff-silent exists and comes first, so Firefox stays absent even though ff38b would qualify.
  EXPECT_EQ(discovered(), "Microsoft Edge,Chrome,Chrome 64");
}

TEST_F(BrowserDiscoveryTest, RegistryCommandsComeBeforeTheFilesAndAreTakenAsTheyAre) {
  browsers_.installAll();
  const std::string registered = browsers_.install("registered-chrome", "Chromium 99.0.1.2");
  browsers_.registerCommand("Google Chrome", "\"" + registered + "\"");
  // Index 2 is the Chrome entry, and its path is the registered command with the quotes removed,
  // not the fallback file.
  EXPECT_EQ(discovery().discoverBrowsers()[2].path, registered);

  // A command with arguments names no program that runs: no version, so no Chrome.
  browsers_.registerCommand("Google Chrome", "\"" + registered + "\" --incognito");
  EXPECT_EQ(discovered(), "Internet Explorer,Microsoft Edge,Chrome 64,FireFox");

  // The 64-bit view of the registry is read first; a missing file is not looked for.
  platform_.registry.setValue(
      RegistryRoot::kLocalMachine,
      "SOFTWARE\\WOW6432Node\\Clients\\StartMenuInternet\\FIREFOX.EXE\\shell\\open\\command", "",
      RegistryValue::String(platform_.home.path("nowhere/firefox")));
  EXPECT_EQ(discovered(), "Internet Explorer,Microsoft Edge,Chrome 64");
}

TEST_F(BrowserDiscoveryTest, SelectionTexts) {
  // The user default is Google Chrome, so DEFAULT resolves to Chrome in the cases below.
  browsers_.installAll();
  setUserDefault("Google Chrome");
  const struct {
    const char* selection;
    const char* chosen;
  } cases[] = {
      {"DEFAULT,Chrome", "Chrome"},
      {"Chrome,DEFAULT", "Chrome"},
      {"Chrome,FireFox,ALL", "Internet Explorer,Microsoft Edge,Chrome,Chrome 64,FireFox"},
      {"FireFox,Internet Explorer,Chrome", "Chrome,FireFox,Internet Explorer"},
      {"Chrome 64,Microsoft Edge", "Microsoft Edge,Chrome 64"},
      {"DEFAULT,FireFox", "Chrome,FireFox"},
      {"Chrome, FireFox", "Chrome"},
      {"firefox", ""},
      {"Chrome 64", "Chrome 64"},
      {"Chrome,,FireFox", ""},
      {"Chrome,", ""},
      {",ALL", ""},
      {"", ""},
      {"Opera", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(selected(c.selection), c.chosen) << c.selection;
  }
}

TEST_F(BrowserDiscoveryTest, NothingInstalledSelectsNothing) {
  EXPECT_EQ(selected("ALL"), "");
  BrowserDiscovery none = discovery();
  EXPECT_FALSE(hasDeployableBrowser(none));
  // Edge counts as deployable even with no version, yet a selection of absent browsers still
  // yields nothing.
  browsers_.fallbacks().edge = {browsers_.install("edge", std::nullopt)};
  BrowserDiscovery edgeOnly = discovery();
  EXPECT_TRUE(hasDeployableBrowser(edgeOnly));
  EXPECT_EQ(selected("Chrome,FireFox"), "");
}

TEST_F(BrowserDiscoveryTest, DefaultBrowserFromTheRegistryElseTheDesktop) {
  browsers_.installAll();
  // The desktop's default, when the registry names none.
  platform_.shell.setFirstLine("xdg-settings", "firefox-esr.desktop");
  EXPECT_EQ(selected("DEFAULT"), "FireFox");
  platform_.shell.setFirstLine("xdg-settings", "");
  platform_.shell.setFirstLine("xdg-mime", "chromium.desktop");
  EXPECT_EQ(selected("DEFAULT"), "Chrome");
  platform_.shell.setFirstLine("xdg-mime", "org.gnome.Epiphany.desktop");
  EXPECT_EQ(selected("DEFAULT"), "");
  // A registered default wins, also one that is no browser of ours.
  setUserDefault("Mozilla Firefox");
  // The registered default overrides the desktop answer. A registered browser outside the table
  // selects nothing, and a default that repeats a named browser collapses to one entry.
  EXPECT_EQ(selected("DEFAULT,Chrome"), "FireFox,Chrome");
  setUserDefault("Opera");
  EXPECT_EQ(selected("DEFAULT"), "");
  setUserDefault("Internet Explorer");
  EXPECT_EQ(selected("DEFAULT,Internet Explorer"), "Internet Explorer");
}

TEST(AutoDeployTest, OnlyAnExactYIsOn) {
  const struct {
    const char* value;
    bool on;
  } cases[] = {{"Y", true}, {"y", false}, {"YES", false}, {"", false}, {"N", false}, {" Y", false}};
  // Values other than exactly "Y" are off, including lower case and a leading space. The unrelated
  // key shows that only depCert.autoDeploy is read.
  for (const auto& c : cases) {
    SysConfig config;
    config.set("depCert.autoDeploy", c.value);
    config.set("other", "x");
    EXPECT_EQ(isAutoDeployOn(config), c.on) << c.value;
  }
}

TEST(BrowserVersionTest, MajorVersionRule) {
  // The major number is taken only when the whole text is dotted numbers, so "1.2.x" comes back
  // unchanged.
  EXPECT_EQ(majorVersionText("115.6.0.0"), "115");
  EXPECT_EQ(majorVersionText("7"), "7");
  EXPECT_EQ(majorVersionText(""), "");
  EXPECT_EQ(majorVersionText("1.2.x"), "1.2.x");
}

// A real file per program, so the answers are kept per file as in use.
class BrowserVersionFileTest : public ::testing::Test {
 protected:
  // Writes a minimal shell script at the path, so each name is a real, distinct file for the
  // per-file version answers.
  std::string program(const std::string& name) {
    const std::string path = platform_.home.path(name);
    std::ofstream(path) << "#!/bin/sh\n";
    return path;
  }
  // Counts the shell runs of this executable, to show whether a cached answer was reused.
  size_t runsOf(const std::string& path) const {
    size_t count = 0;
    for (const FakeShell::Run& run : platform_.shell.runs()) count += run.executable == path;
    return count;
  }

  TestPlatform platform_;
};

TEST_F(BrowserVersionFileTest, FirstDottedNumberOfTheFirstLine) {
  const struct {
    const char* line;
    const char* version;
  } cases[] = {
      {"Chromium 120.0.6099.224 built on Debian", "120.0.6099.224"},
      {"Mozilla Firefox 115.6.0esr", "115.6.0.0"},
      {"v1.2.3.4.5", "1.2.3.4"},
      {"build 7, release 12. 3.4", "3.4.0.0"},
      {"no version 7", ""},
      {"", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = program("browser" + std::to_string(n++));
    platform_.shell.setFirstLine(path, std::string(c.line));
    EXPECT_EQ(fileVersionText(platform_.shell, path), c.version) << c.line;
  }
  const std::string path = program("long");
  // Each part has about 3.1 million digits (3 << 20) and clamps to INT_MAX instead of overflowing.
  platform_.shell.setFirstLine(path, std::string(3 << 20, '1') + "." + std::string(3 << 20, '2'));
  EXPECT_EQ(fileVersionText(platform_.shell, path), "2147483647.2147483647.0.0");
}

TEST_F(BrowserVersionFileTest, AFailedProbeIsAskedOnceUntilTheFileChanges) {
  const std::string path = program("slow-snap");
  platform_.shell.setFirstLine(path, std::nullopt);  // timed out, or could not run
  // The second call is answered from the stored failure, which the run count of 1 confirms.
  EXPECT_EQ(fileVersionText(platform_.shell, path), "");
  EXPECT_EQ(fileVersionText(platform_.shell, path), "");
  EXPECT_EQ(runsOf(path), 1u);

  // An updated browser is a new file: asked again.
  platform_.shell.setFirstLine(path, std::string("Chromium 121.0.1.2"));
  // Appending changes the file, so the stored answer no longer applies and the program is run
  // again.
  std::ofstream(path, std::ios::app) << "# updated\n";
  EXPECT_EQ(fileVersionText(platform_.shell, path), "121.0.1.2");
  EXPECT_EQ(runsOf(path), 2u);
}

TEST(RegistryTextTest, TextValuesOnly) {
  TestPlatform platform;
  const std::string key = "Software\\Test";
  // Only string and expand-string values read as text, and expand strings are returned unexpanded.
  // A DWORD value, a missing value or a key that is absent under the other root each read as "".
  platform.registry.setValue(RegistryRoot::kCurrentUser, key, "", RegistryValue::String("a b"));
  platform.registry.setValue(RegistryRoot::kCurrentUser, key, "n", RegistryValue::Dword(2));
  platform.registry.setValue(RegistryRoot::kCurrentUser, key, "e",
                             RegistryValue::ExpandString("%HOME%/x"));
  EXPECT_EQ(readRegistryText(platform.registry, RegistryRoot::kCurrentUser, key, ""), "a b");
  EXPECT_EQ(readRegistryText(platform.registry, RegistryRoot::kCurrentUser, key, "e"), "%HOME%/x");
  EXPECT_EQ(readRegistryText(platform.registry, RegistryRoot::kCurrentUser, key, "n"), "");
  EXPECT_EQ(readRegistryText(platform.registry, RegistryRoot::kCurrentUser, key, "gone"), "");
  EXPECT_EQ(readRegistryText(platform.registry, RegistryRoot::kLocalMachine, key, ""), "");
}

}  // namespace
}  // namespace valo::test
