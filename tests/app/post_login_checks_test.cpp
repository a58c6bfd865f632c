// The security-component check after login: a registered component script answers
// "GetVersion" for real; the installer comes from the simulator; opening it is recorded.
#include "app/post_login_checks.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/security_component.h"
#include "platform/linux/linux_shell.h"
#include "session/session_sim_fixture.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

using platform::MessageButtons;
using platform::MessageResult;
using platform::RegistryRoot;
using platform::RegistryValue;

// The same class id appears in the configuration below and inside kServerKey. The two must match
// for the registered component to be found.
constexpr char kClassId[] = "6E1E5D12-0C3B-4B8E-9C39-7D2B5F0A9E01";
// The component's program is the default (unnamed) value of this key.
constexpr char kServerKey[] =
    "Software\\Classes\\CLSID\\{6E1E5D12-0C3B-4B8E-9C39-7D2B5F0A9E01}\\LocalServer32";
constexpr char kCaption[] = "安控元件安裝提示";
constexpr char kQuestion[] =
    "您尚未安裝安控元件或目前使用的版本需要更新。\n\n開始下載安控元件安裝檔並進行安控元件安裝??";
constexpr char kDownloaded[] = "安控元件安裝檔下載完成，現在將開始為您啟動安控元件安裝程序";
constexpr char kDownloadFailed[] = "安控元件安裝檔下載失敗，請稍後再重新嘗試下載及安裝";

// Runs programs for real; records what it is asked to open instead of opening it.
class ComponentShell : public FakeShell {
 public:
  // The call is recorded through FakeShell so runs() lists it, and its answer is discarded. The
  // program is then run for real, so the registered script prints its version.
  std::optional<std::string> runForFirstLine(const std::string& executable,
                                             const std::vector<std::string>& arguments,
                                             std::chrono::milliseconds timeLimit) override {
    FakeShell::runForFirstLine(executable, arguments, timeLimit);
    return real_.runForFirstLine(executable, arguments, timeLimit);
  }

 private:
  // Runs programs for real, unlike the fake it wraps.
  platform::LinuxShell real_;
};

class PostLoginChecksTest : public SessionSimTest {
 protected:
  PostLoginChecksTest() {
    // This is set in the constructor, so every session a test starts uses the component shell.
    shell_ = &componentShell_;
    // The downloaded installer is named after a timestamp such as 20240102030405. Fixing TZ at UTC
    // keeps that name the same on every machine.
    platform_.home.setVariable("TZ", "UTC");
  }

  // Logged in to a simulator that requires `version32`, offers the component as the
  // download `installer` and pushes one registry setting.
  void startRequiring(const std::string& version32, int installerStatus = 200,
                      const std::string& installer = "noskCpnt.deb") {
    // The download address names `installer` under the simulator's `${httpBase}`, served with 3000
    // bytes and `installerStatus`. The one pushed setting is a DW value that settingsApplied reads
    // back as Dword(1).
    const nlohmann::json scenario = {
        {"sysConfig",
         {{"component.activeX.classId32", kClassId},
          {"component.activeX.version32", version32},
          {"noskCpnt.dlUrl", "${httpBase}/download/" + installer}}},
        {"downloads", {{installer, {{"size", 3000}, {"status", installerStatus}}}}},
        {"registrySettings",
         {{{"regPath", "Software\\NOSK\\VALO"},
           {"regName", "Pushed"},
           {"regValue", "1"},
           {"regValueType", "DW"}}}}};
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(scenario.dump()));
  }
  // Registers the component as a script that prints `version` for "GetVersion".
  void registerComponent(const std::string& version, RegistryRoot root) {
    const std::string script = platform_.home.path("component");
    // The script exits with status 2 for any argument but GetVersion, so only the exact call
    // yields a version.
    writeScript(script, "[ \"$1\" = GetVersion ] || exit 2\necho '" + version + "'");
    // The empty value name writes the key's default value, the one that holds the program.
    ASSERT_TRUE(platform_.registry.setValue(root, kServerKey, "", RegistryValue::String(script)));
  }
  bool settingsApplied() {
    // The pushed setting is looked for under the current user only.
    return platform_.registry.queryValue(RegistryRoot::kCurrentUser, "Software\\NOSK\\VALO",
                                         "Pushed") == RegistryValue::Dword(1);
  }
  std::vector<nlohmann::json> installerDownloads() const {
    std::vector<nlohmann::json> found;
    for (const auto& line : sim_->journal()) {
      // Only journal lines of the download service count; logins and other posts are skipped.
      if (line.value("service", "") == "download") found.push_back(line);
    }
    return found;
  }

  ComponentShell componentShell_;
};

TEST_F(PostLoginChecksTest, ExactVersionAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(startRequiring("1.2"));
  registerComponent("1.2", RegistryRoot::kCurrentUser);
  runPostLoginChecks(context());
  EXPECT_TRUE(platform_.ui.messageBoxes().empty());
  // The component is run once, with GetVersion alone and a limit of 5000 ms. No question is asked,
  // and the settings are applied anyway.
  ASSERT_EQ(componentShell_.runs().size(), 1u);
  EXPECT_EQ(componentShell_.runs()[0].arguments, std::vector<std::string>{"GetVersion"});
  EXPECT_EQ(componentShell_.runs()[0].timeLimit, std::chrono::milliseconds(5000));
  EXPECT_TRUE(settingsApplied());
}

TEST_F(PostLoginChecksTest, VersionComparisonIsTextual) {
  ASSERT_NO_FATAL_FAILURE(startRequiring("1.2"));
  // Registered for the whole machine only, with a leading zero in one number.
  registerComponent("1.02", RegistryRoot::kLocalMachine);
  // "1.02" and "1.2" are the same number but differ as text, so the component counts as out of
  // date. A machine-wide registration is found as well.
  EXPECT_FALSE(isSecurityComponentCurrent(context()));
  registerComponent("1.2", RegistryRoot::kLocalMachine);
  EXPECT_TRUE(isSecurityComponentCurrent(context()));
}

TEST_F(PostLoginChecksTest, CancelInstallsNothingButStillAppliesTheSettings) {
  ASSERT_NO_FATAL_FAILURE(startRequiring("1.2"));
  registerComponent("1.02", RegistryRoot::kCurrentUser);
  platform_.ui.queueMessageBoxAnswer(MessageResult::kCancel);
  runPostLoginChecks(context());

  // Cancel on the OK/Cancel question stops before any download or open, but the pushed settings
  // still land.
  ASSERT_EQ(platform_.ui.messageBoxes().size(), 1u);
  const auto& question = platform_.ui.messageBoxes()[0];
  EXPECT_EQ(question.text, kQuestion);
  EXPECT_EQ(question.caption, kCaption);
  EXPECT_EQ(question.buttons, MessageButtons::kOkCancel);
  EXPECT_TRUE(installerDownloads().empty());
  EXPECT_TRUE(componentShell_.opened().empty());
  EXPECT_TRUE(settingsApplied());
}

// The packages and installers in `folder` and below.
std::vector<std::string> packagesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overload turns a missing folder into an empty list instead of throwing.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".deb" || extension == ".msi") names.push_back(entry.path().string());
  }
  return names;
}

TEST_F(PostLoginChecksTest, AcceptedPackageIsDownloadedPrivatelyAndHandedToTheDesktop) {
  ASSERT_NO_FATAL_FAILURE(startRequiring("1.2"));
  platform_.ui.queueMessageBoxAnswer(MessageResult::kOk);
  // With the mask at 0, the 0600 and 0700 checked below can only come from permissions the code
  // sets itself, not from the process mask.
  const mode_t previous = ::umask(0);
  runPostLoginChecks(context());
  ::umask(previous);

  const std::string downloads = platform_.home.valoHome() + "/downloads";
  // The stem is the timestamp and the extension comes from the download address.
  const std::string installer = downloads + "/20240102030405.deb";
  EXPECT_EQ(platform_.ui.messageTexts(), (std::vector<std::string>{kQuestion, kDownloaded}));
  EXPECT_EQ(readTextFile(installer).size(), 3000u);
  // Only the owner may read the package and enter the downloads folder.
  EXPECT_EQ(std::filesystem::status(installer).permissions(), std::filesystem::perms(0600));
  EXPECT_EQ(std::filesystem::status(downloads).permissions(), std::filesystem::perms(0700));
  EXPECT_EQ(componentShell_.opened(), std::vector<std::string>{installer});
  // Nothing lands in the shared temporary folder.
  EXPECT_TRUE(packagesIn(platform_.home.tmp()).empty());
  EXPECT_TRUE(settingsApplied());

  // A package downloaded earlier and never installed is replaced by the next one.
  writeTextFile(downloads + "/20231231000000.deb", "old");
  platform_.ui.queueMessageBoxAnswer(MessageResult::kOk);
  runPostLoginChecks(context());
  // The new download removes the old one, so at most the latest package is kept.
  EXPECT_FALSE(fileExists(downloads + "/20231231000000.deb"));
  EXPECT_EQ(readTextFile(installer).size(), 3000u);

  // Once the component is current, the package is no longer needed.
  registerComponent("1.2", RegistryRoot::kCurrentUser);
  // When the version matches, the check removes the package left from the earlier download.
  runPostLoginChecks(context());
  EXPECT_FALSE(fileExists(installer));
}

TEST_F(PostLoginChecksTest, WithoutADesktopTheUserIsToldWhereThePackageIsAndHowToInstallIt) {
  ASSERT_NO_FATAL_FAILURE(startRequiring("1.2"));
  // Without a desktop, the package is neither opened nor deleted. The second message gives its
  // full path and the apt command that installs it.
  platform_.ui.setOpensFilesOnDesktop(false);
  platform_.ui.queueMessageBoxAnswer(MessageResult::kOk);
  runPostLoginChecks(context());
  const std::string installer = platform_.home.valoHome() + "/downloads/20240102030405.deb";
  EXPECT_EQ(
      platform_.ui.messageTexts(),
      (std::vector<std::string>{kQuestion, "安控元件安裝檔下載完成, 已儲存於:\n  " + installer +
                                               "\n請以下列指令安裝安控元件:\n  sudo apt "
                                               "install " +
                                               installer}));
  EXPECT_TRUE(fileExists(installer));
  EXPECT_TRUE(componentShell_.opened().empty());
}

// A Windows installer can never make the component current here: asking would only
// repeat the question at every login and fill the disk with installers.
TEST_F(PostLoginChecksTest, AnythingButAPackageOfThisSystemIsNeverOfferedNorFetched) {
  // Each pass starts a new session, offering an .msi, an .exe and a name with no extension. None
  // of them leads to a question or a download, yet the settings are still applied.
  for (const char* installer : {"noskCpnt.msi", "noskCpnt.exe", "noskCpnt"}) {
    ASSERT_NO_FATAL_FAILURE(startRequiring("1.2", 200, installer));
    runPostLoginChecks(context());
    EXPECT_TRUE(platform_.ui.messageBoxes().empty()) << installer;
    EXPECT_TRUE(installerDownloads().empty()) << installer;
    EXPECT_TRUE(componentShell_.opened().empty());
    EXPECT_TRUE(settingsApplied());
  }
}

TEST_F(PostLoginChecksTest, PackageAddressesAreKnownByTheirPath) {
  // The path must end in .deb, in any case. A query or fragment after it is ignored.
  for (const char* url : {"https://a/x.deb", "https://a/X.DEB?v=2", "https://a/p/x.deb#top"}) {
    EXPECT_TRUE(isInstallablePackageUrl(url)) << url;
  }
  // Rejected: an empty address, a bare ".deb" with no name before it, .deb only in the query, a
  // trailing slash, and a longer extension.
  for (const char* url : {"", "https://a/x.msi", "https://a/.deb", "https://a/x?f=y.deb",
                          "https://a/x.deb/", "https://a/x.debx"}) {
    EXPECT_FALSE(isInstallablePackageUrl(url)) << url;
  }
}

// A 404 on the installer gives only the failure message. Nothing is opened, and the downloads
// folder is left empty with no partial file.
TEST_F(PostLoginChecksTest, FailedInstallerDownloadIsOnlyReported) {
  ASSERT_NO_FATAL_FAILURE(startRequiring("1.2", 404));
  platform_.ui.queueMessageBoxAnswer(MessageResult::kOk);
  runPostLoginChecks(context());

  EXPECT_EQ(platform_.ui.messageTexts(), (std::vector<std::string>{kQuestion, kDownloadFailed}));
  EXPECT_TRUE(componentShell_.opened().empty());
  EXPECT_TRUE(std::filesystem::is_empty(platform_.home.valoHome() + "/downloads"));
  EXPECT_TRUE(settingsApplied());
}

}  // namespace
}  // namespace valo::test
