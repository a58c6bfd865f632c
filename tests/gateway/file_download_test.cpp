/*
 * Runs downloadFile against the simulator's /download/<name> entries and checks three things: the
 * saved bytes, the progress calls made on ScriptedUi, and the failure code 59901. SetUp starts one
 * simulator holding six download descriptions and picks a target path that TearDown removes. A
 * successful download reports a start at 0, percentages as chunks arrive, a repeated 100 and then
 * -1 with the completion text. A failure leaves no file, and both links and pre-existing files at
 * the target path are refused.
 */
#include "gateway/file_download.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "gateway/sim_fixture.h"

namespace valo::test {
namespace {

// Fills the buffer with the letters a to z repeating; for example, byte 27 is 'b'. The simulator
// serves the same pattern, so file contents can be compared whole.
std::string pattern(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
  return content;
}

class FileDownloadTest : public SimTest {
 protected:
  void SetUp() override {
    startSim(R"({"downloads": {
        "app": {"size": 2048},
        "ten": {"size": 10240},
        "cut": {"size": 2048, "truncateAt": 1024},
        "gone": {"status": 404},
        "unsized": {"size": 3000, "noContentLength": true},
        "empty": {"text": ""}}})");
    // The process id and the simulator's HTTP port make the name unique, so parallel test runs do
    // not write the same file.
    target_ =
        std::filesystem::temp_directory_path() /
        ("valo-download-" + std::to_string(getpid()) + "-" + std::to_string(sim_->httpPort()));
  }
  void TearDown() override {
    // The target is removed before the base class stops the simulator. A target that was never
    // created is simply not found, which is no error.
    std::filesystem::remove(target_);
    SimTest::TearDown();
  }

  // Downloads over the simulator's plain HTTP base, with an empty first string argument, into
  // target_.
  int download(const std::string& name) {
    return downloadFile(ui_, "", sim_->httpBase() + "/download/" + name, target_.string());
  }

  // Returns a null JSON value when the journal is empty, so indexing it compares equal to nullptr
  // instead of failing.
  nlohmann::json lastDownload() const {
    auto lines = sim_->journal();
    return lines.empty() ? nlohmann::json() : lines.back();
  }

  std::filesystem::path target_;
};

using Progress = platform::ScriptedUi::ProgressCall;

TEST_F(FileDownloadTest, TwoKilobytesShowTheProgressSequence) {
  ASSERT_EQ(download("app"), 0);
  EXPECT_EQ(readTextFile(target_.string()), pattern(2048));
  // The 2048 bytes arrive as two 1 KB chunks, giving 50 and then 100. The 100 line repeats once
  // before the -1 line carrying the completion text.
  const std::vector<Progress> expected = {
      {"檔案下載", "", 0, 100, "開始下載檔案 ..."},
      {"檔案下載", "", 50, 100, "檔案下載中, 已下載 1 KB  ..."},
      {"檔案下載", "", 100, 100, "檔案下載中, 已下載 2 KB  ..."},
      {"檔案下載", "", 100, 100, "檔案下載中, 已下載 2 KB  ..."},
      {"檔案下載", "", -1, 100, "檔案下載完成 ..."},
  };
  EXPECT_EQ(ui_.progressCalls(), expected);
  EXPECT_EQ(lastDownload()["accept"], nullptr);  // no accept types: no Accept header at all
}

TEST_F(FileDownloadTest, ProgressMovesOnlyMoreThanTenPointsAtATime) {
  // Ten chunks: 10 % is not more than 10 above 0, 30 % not more than 10 above 20, ...
  ASSERT_EQ(download("ten"), 0);
  // The final 100 repeats here as it does for two kilobytes, so the repeat does not depend on the
  // file's size.
  const std::vector<Progress> expected = {
      {"檔案下載", "", 0, 100, "開始下載檔案 ..."},
      {"檔案下載", "", 20, 100, "檔案下載中, 已下載 2 KB  ..."},
      {"檔案下載", "", 40, 100, "檔案下載中, 已下載 4 KB  ..."},
      {"檔案下載", "", 60, 100, "檔案下載中, 已下載 6 KB  ..."},
      {"檔案下載", "", 80, 100, "檔案下載中, 已下載 8 KB  ..."},
      {"檔案下載", "", 100, 100, "檔案下載中, 已下載 10 KB  ..."},
      {"檔案下載", "", 100, 100, "檔案下載中, 已下載 10 KB  ..."},
      {"檔案下載", "", -1, 100, "檔案下載完成 ..."},
  };
  EXPECT_EQ(ui_.progressCalls(), expected);
}

TEST_F(FileDownloadTest, TruncatedBodyFailsAndLeavesNoFile) {
  // The body stops at 1024 of 2048 declared bytes. The partial file is deleted, and the last
  // progress call ends the dialog at -1 without the completion text.
  EXPECT_EQ(download("cut"), 59901);
  EXPECT_FALSE(std::filesystem::exists(target_));
  ASSERT_FALSE(ui_.progressCalls().empty());
  EXPECT_EQ(ui_.progressCalls().back().position, -1);
  EXPECT_NE(ui_.progressCalls().back().message, "檔案下載完成 ...");
}

TEST_F(FileDownloadTest, ErrorStatusFailsBeforeTheFileIsCreated) {
  // A 404 entry and an unknown name both give 59901 before any progress call, so the status is
  // judged before the dialog opens.
  EXPECT_EQ(download("gone"), 59901);
  EXPECT_EQ(download("no-such-download"), 59901);
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_TRUE(ui_.progressCalls().empty());
}

// Without a length there is no percentage to compute. The single middle step shows 100 and 3000
// bytes as 2 KB, because the kilobyte count is whole kilobytes.
TEST_F(FileDownloadTest, BodyWithoutLengthShowsKilobytesOnly) {
  ASSERT_EQ(download("unsized"), 0);
  EXPECT_EQ(readTextFile(target_.string()), pattern(3000));
  const std::vector<Progress> expected = {
      {"檔案下載", "", 0, 100, "開始下載檔案 ..."},
      {"檔案下載", "", 100, 100, "檔案下載中, 已下載 2 KB  ..."},
      {"檔案下載", "", -1, 100, "檔案下載完成 ..."},
  };
  EXPECT_EQ(ui_.progressCalls(), expected);
}

TEST_F(FileDownloadTest, EmptyBodyGivesAnEmptyFile) {
  // A zero-length body still succeeds and creates the file.
  ASSERT_EQ(download("empty"), 0);
  EXPECT_TRUE(std::filesystem::exists(target_));
  EXPECT_EQ(std::filesystem::file_size(target_), 0u);
}

TEST_F(FileDownloadTest, EmptyOrUnreachableUrlFails) {
  // An empty URL returns 1 without a request. A refused connection to port 1 gives 59901, and
  // neither case shows a message.
  EXPECT_EQ(downloadFile(ui_, "", "", target_.string()), 1);
  EXPECT_EQ(downloadFile(ui_, "", "http://127.0.0.1:1/x", target_.string()), 59901);
  EXPECT_FALSE(std::filesystem::exists(target_));
  EXPECT_TRUE(ui_.messageTexts().empty());
}

// The file is the user's alone and new: a link or a file planted at the path is neither
// followed nor overwritten.
TEST_F(FileDownloadTest, TheFileIsCreatedNewAndPrivate) {
  // The umask is cleared so that the 0600 check sees the mode the code requests rather than one
  // narrowed by the umask. It is restored right after the call.
  const mode_t previous = ::umask(0);
  const int made = download("app");
  ::umask(previous);
  ASSERT_EQ(made, 0);
  EXPECT_EQ(std::filesystem::status(target_).permissions(), std::filesystem::perms(0600));

  const std::filesystem::path victim = target_.string() + "-victim";
  writeTextFile(victim.string(), "keep");
  std::filesystem::remove(target_);
  // With a symbolic link at the target, the download fails, the victim keeps "keep" and the link
  // itself stays.
  std::filesystem::create_symlink(victim, target_);
  EXPECT_EQ(download("app"), 59901);
  EXPECT_EQ(readTextFile(victim.string()), "keep");
  EXPECT_TRUE(std::filesystem::is_symlink(target_));
  std::filesystem::remove(target_);
  // A plain file already at the path also fails the download and keeps its contents.
  writeTextFile(target_.string(), "planted");
  EXPECT_EQ(download("app"), 59901);
  EXPECT_EQ(readTextFile(target_.string()), "planted");
  std::filesystem::remove(victim);
}

}  // namespace
}  // namespace valo::test
