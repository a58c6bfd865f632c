// The start-up version check and the self-update on real files: the demo update program
// stands in for the running client, the simulator serves it as the successor, and the
// successor is really started (it leaves a marker).
#include "app/startup_check.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/linux/linux_shell.h"
#include "session/session_sim_fixture.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

using std::chrono::milliseconds;

constexpr char kOutdated[] = "您目前使用的用戶端軟體版本過舊, 將為您自動進行軟體更新";
constexpr char kSwapping[] = "接下來將為您更新及重新啟動用戶端軟體";
constexpr char kDownloadFailed[] = "檔案下載失敗, 請稍後再重新嘗試檔案更新";
constexpr char kRetireFailed[] = "移除舊檔失敗, 請手動重新下載用戶端軟體";
constexpr char kNotInstallable[] =
    "下載的新版本軟體無法在這台電腦上執行, 目前的版本維持不變。\n"
    "請由以下位址手動下載安裝新版本用戶端軟體:\n";
constexpr char kRolledBack[] =
    "新版本軟體無法啟動, 已還原為原來的版本。\n請由以下位址手動下載安裝新版本用戶端軟體:\n";
constexpr char kCheckFailed[] =
    "版本檢核失敗，請檢查您的網路連線狀態\n並在稍後再重新嘗試使用這個軟體";

// The real shell, running as the program at `path`; its detached starts can be made to
// fail, as for a program the system refuses to start.
class ProgramShell : public platform::LinuxShell {
 public:
  explicit ProgramShell(std::string path) : path_(std::move(path)) {}
  std::string executablePath() override { return path_; }
  bool spawnDetached(const std::string& executable,
                     const std::vector<std::string>& arguments) override {
    return !failStarts && platform::LinuxShell::spawnDetached(executable, arguments);
  }
  bool failStarts = false;

 private:
  std::string path_;
};

ino_t inodeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// The demo update program with `from` replaced by `to` (same length) at its first
// occurrence; empty when `from` does not occur.
std::string patchedProgram(const std::string& from, const std::string& to) {
  std::string bytes = readTextFile(GatewaySimProcess::demoUpdateProgram());
  const size_t at = bytes.find(from);
  if (at == std::string::npos || from.size() != to.size()) return std::string();
  return bytes.replace(at, from.size(), to);
}

class StartupCheckTest : public SessionSimTest {
 protected:
  StartupCheckTest()
      : program_(platform_.home.path("bin/valo")),
        marker_(platform_.home.path("started.txt")),
        programShell_(program_) {
    std::filesystem::create_directories(platform_.home.path("bin"));
    // The running version: a program of this machine, as the update must be.
    std::filesystem::copy_file(GatewaySimProcess::demoUpdateProgram(), program_);
    std::filesystem::permissions(program_, static_cast<std::filesystem::perms>(0755));
    platform_.home.setVariable("VALO_DEMO_UPDATE_MARKER", marker_);
    shell_ = &programShell_;
  }

  // A simulator that accepts this client, or one that wants an update from `download`
  // (the demo's own update program when null).
  void startAccepting() { ASSERT_NO_FATAL_FAILURE(start()); }
  void startOutdated(const nlohmann::json& download = nullptr) {
    nlohmann::json scenario = {{"acceptedVersions", nlohmann::json::array()}};
    if (!download.is_null()) scenario["downloads"] = {{"app", download}};
    ASSERT_NO_FATAL_FAILURE(start(scenario.dump()));
  }
  int runCheck() {
    return runStartupCheck(context(), [this] { ++closeRequests_; });
  }
  std::string downloadUrl() const { return sim_->httpBase() + "/download/app"; }

  const std::string program_;
  const std::string marker_;
  ProgramShell programShell_;
  int closeRequests_ = 0;
};

TEST_F(StartupCheckTest, OutdatedClientIsSwappedStartedAndItsOldFileRemovedAtNextStart) {
  const std::string oldContent = readTextFile(program_);
  const ino_t oldProgram = inodeOf(program_);
  ASSERT_NO_FATAL_FAILURE(startOutdated());

  EXPECT_EQ(runCheck(), 53705);
  EXPECT_EQ(platform_.ui.messageTexts(), (std::vector<std::string>{kOutdated, kSwapping}));
  EXPECT_EQ(platform_.ui.pauses(), std::vector<milliseconds>{milliseconds(1000)});
  EXPECT_TRUE(platform_.clock.sleeps().empty());
  EXPECT_EQ(closeRequests_, 1);
  EXPECT_EQ(readTextFile(program_), readTextFile(GatewaySimProcess::demoUpdateProgram()));
  EXPECT_NE(inodeOf(program_), oldProgram);
  EXPECT_EQ(std::filesystem::status(program_).permissions() & std::filesystem::perms::all,
            static_cast<std::filesystem::perms>(0755));
  EXPECT_FALSE(fileExists(program_ + ".new"));
  // The old program was never moved away: its file is the retired one.
  EXPECT_EQ(readTextFile(program_ + ".dpc"), oldContent);
  EXPECT_EQ(inodeOf(program_ + ".dpc"), oldProgram);
  ASSERT_TRUE(waitForFile(marker_));
  EXPECT_EQ(readTextFile(marker_), "started with 0 arguments\n");

  // The new instance's own start.
  ASSERT_NO_FATAL_FAILURE(startAccepting());
  EXPECT_EQ(runCheck(), 0);
  EXPECT_FALSE(fileExists(program_ + ".dpc"));
  EXPECT_EQ(platform_.ui.messageTexts().size(), 2u);
  EXPECT_EQ(platform_.ui.pauses().size(), 1u);
  EXPECT_TRUE(platform_.clock.sleeps().empty());
  EXPECT_EQ(closeRequests_, 1);
}

TEST_F(StartupCheckTest, ADownloadThatIsNoProgramOfThisMachineNeverReplacesTheProgram) {
  struct Case {
    const char* name;
    nlohmann::json download;
  };
  const std::string unstartable = platform_.home.path("unstartable");
  const std::string otherMachine = platform_.home.path("other-machine");
  const std::string script = platform_.home.path("script");
  writeTextFile(unstartable, patchedProgram("ld-linux", "ld-nolnx"));
  writeTextFile(script, "#!/bin/sh\nexit 0\n");
  // The header's machine field (little-endian here): x86-64 becomes i386, anything else
  // x86-64.
  std::string elf = readTextFile(GatewaySimProcess::demoUpdateProgram());
  elf[18] = static_cast<char>(elf[18] == static_cast<char>(EM_X86_64) ? EM_386 : EM_X86_64);
  elf[19] = 0;
  writeTextFile(otherMachine, elf);
  const Case cases[] = {
      {"a page of text", {{"size", 4096}}},
      {"a shell script", {{"file", script}}},
      {"a program for another machine", {{"file", otherMachine}}},
      {"a program whose loader is missing", {{"file", unstartable}}},
  };
  const std::string oldContent = readTextFile(program_);
  const ino_t oldProgram = inodeOf(program_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    closeRequests_ = 0;
    const size_t shownBefore = platform_.ui.messageTexts().size();
    ASSERT_NO_FATAL_FAILURE(startOutdated(c.download));
    EXPECT_EQ(runCheck(), 53705);
    const std::vector<std::string> shown = platform_.ui.messageTexts();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + shownBefore, shown.end()),
              (std::vector<std::string>{kOutdated, kNotInstallable + downloadUrl()}));
    EXPECT_EQ(closeRequests_, 1);
    EXPECT_EQ(readTextFile(program_), oldContent);
    EXPECT_EQ(inodeOf(program_), oldProgram);
    EXPECT_FALSE(fileExists(program_ + ".new"));
    EXPECT_FALSE(fileExists(program_ + ".dpc"));
    EXPECT_FALSE(fileExists(marker_));
  }
}

TEST_F(StartupCheckTest, ANewProgramThatCannotBeStartedIsRolledBack) {
  const std::string oldContent = readTextFile(program_);
  const ino_t oldProgram = inodeOf(program_);
  programShell_.failStarts = true;
  ASSERT_NO_FATAL_FAILURE(startOutdated());

  EXPECT_EQ(runCheck(), 53705);
  EXPECT_EQ(platform_.ui.messageTexts(),
            (std::vector<std::string>{kOutdated, kSwapping, kRolledBack + downloadUrl()}));
  EXPECT_EQ(closeRequests_, 1);
  EXPECT_EQ(readTextFile(program_), oldContent);
  EXPECT_EQ(inodeOf(program_), oldProgram);
  EXPECT_FALSE(fileExists(program_ + ".dpc"));
  EXPECT_FALSE(fileExists(program_ + ".new"));
}

TEST_F(StartupCheckTest, TruncatedDownloadLeavesTheProgramInPlace) {
  const std::string oldContent = readTextFile(program_);
  writeTextFile(program_ + ".new", "left over from an earlier attempt");
  ASSERT_NO_FATAL_FAILURE(
      startOutdated({{"file", GatewaySimProcess::demoUpdateProgram()}, {"truncateAt", 10}}));

  EXPECT_EQ(runCheck(), 53705);
  EXPECT_EQ(platform_.ui.messageTexts(), (std::vector<std::string>{kOutdated, kDownloadFailed}));
  EXPECT_EQ(closeRequests_, 2);
  EXPECT_EQ(platform_.ui.pauses(), std::vector<milliseconds>{milliseconds(1000)});
  EXPECT_EQ(platform_.clock.sleeps(), std::vector<milliseconds>{milliseconds(2000)});
  EXPECT_EQ(readTextFile(program_), oldContent);
  EXPECT_FALSE(fileExists(program_ + ".new"));
  EXPECT_FALSE(fileExists(program_ + ".dpc"));
  EXPECT_FALSE(fileExists(marker_));
}

TEST_F(StartupCheckTest, LockedRetiredFileDelaysTheStartAndIsLeft) {
  // A retired "file" that cannot be removed: a folder with something in it.
  std::filesystem::create_directories(program_ + ".dpc");
  writeTextFile(program_ + ".dpc/held", "x");
  ASSERT_NO_FATAL_FAILURE(startAccepting());

  EXPECT_EQ(runCheck(), 0);
  EXPECT_EQ(platform_.clock.sleeps(), std::vector<milliseconds>(19, milliseconds(500)));
  EXPECT_TRUE(fileExists(program_ + ".dpc/held"));
  EXPECT_TRUE(platform_.ui.messageTexts().empty());
  EXPECT_EQ(closeRequests_, 0);

  // An update then cannot keep the old program aside, so it leaves it in place.
  const std::string oldContent = readTextFile(program_);
  ASSERT_NO_FATAL_FAILURE(startOutdated());
  EXPECT_EQ(runCheck(), 53705);
  EXPECT_EQ(platform_.ui.messageTexts(),
            (std::vector<std::string>{kOutdated, kSwapping, kRetireFailed}));
  EXPECT_EQ(readTextFile(program_), oldContent);
  EXPECT_EQ(closeRequests_, 1);
}

TEST_F(StartupCheckTest, VersionCheckCodes) {
  struct Case {
    const char* fault;
    int code;
  };
  const Case cases[] = {
      {R"({"httpStatus": 500})", 53701},
      {R"({"replyXml": "  "})", 53703},
      {R"({"notXml": true})", 53703},
      {R"({"rtnCode": "00"})", 53705},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(start(R"({"faults": {"checkVersion": )" + std::string(c.fault) + "}}"));
    std::string message;
    EXPECT_EQ(checkClientVersion(context(), message), c.code);
    EXPECT_EQ(message.substr(0, 7), "<" + std::to_string(c.code) + ">");
  }

  // Any failure but an outdated client ends the program with the version-check message.
  ASSERT_NO_FATAL_FAILURE(start(R"({"faults": {"checkVersion": {"httpStatus": 500}}})"));
  EXPECT_EQ(runCheck(), 53701);
  EXPECT_EQ(platform_.ui.messageTexts(), std::vector<std::string>{kCheckFailed});
  EXPECT_EQ(closeRequests_, 1);
  EXPECT_TRUE(posts("getSysCfg").empty());
}

}  // namespace
}  // namespace valo::test
