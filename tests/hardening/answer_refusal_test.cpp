// Answers given on valo-cli's command line that the operation refuses: each ends the
// command with the reason and status 1, at once, instead of a dialog asked again and again
// with the same answer (or a cancellation nobody chose).

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_process.h"
#include "support/file_size_limit.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

constexpr char kRefused[] = "valo-cli: the answer given on the command line was refused: ";
// A runaway loop prints the dialog over and over; a refusal prints a few lines.
constexpr size_t kFewLines = 4096;
constexpr char kNotStored[] =
    "主機已核發憑證, 但憑證尚未儲存到您的電腦。\n請執行 valo-cli download 下載憑證。\n";

class AnswerRefusalTest : public ::testing::Test {
 protected:
  void startGateway(const std::string& faults = "{}") {
    sim_ = std::make_unique<GatewaySimProcess>(R"({"faults": )" + faults + "}");
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    programsUseSim_ = std::make_unique<ProgramsUseSimulator>(*sim_);
    writeTextFile(home_.path("password"), "demo1234\n");
    writeTextFile(home_.path("pfx-password"), "abcd1234\n");
  }

  CliRun cli(const std::string& command, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--yes",
                                     command,
                                     "--id",
                                     "A123456789",
                                     "--password-file",
                                     home_.path("password"),
                                     "--pfx-password-file",
                                     home_.path("pfx-password")};
    args.insert(args.end(), extra.begin(), extra.end());
    return runCli(home_.tmp(), args);
  }

  // The command ended with status 1 and the reason, having shown it once.
  static void expectRefused(const CliRun& run, const std::string& reason) {
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(kRefused + reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("<53401>"), std::string::npos) << run.err;
    EXPECT_LT(run.err.size(), kFewLines) << run.err;
  }

  // An application whose PFX was saved; its `.p8` key stays beside it.
  void applyAndSave() {
    const CliRun run = cli("apply");
    ASSERT_EQ(run.status, 0) << run.out << run.err;
  }

  TempHome home_;
  std::unique_ptr<GatewaySimProcess> sim_;
  std::unique_ptr<ProgramsUseSimulator> programsUseSim_;
};

TEST_F(AnswerRefusalTest, APathThatCannotBeWrittenEndsTheSave) {
  ASSERT_NO_FATAL_FAILURE(startGateway());
  ASSERT_NO_FATAL_FAILURE(applyAndSave());
  std::filesystem::create_directories(home_.path("a-folder"));
  writeTextFile(home_.path("a-file"), "x");
  // A folder given as the file, and a path under a file (the read-only folder of a user
  // who is not root ends the same way; root writes anywhere).
  for (const std::string& path : {home_.path("a-folder"), home_.path("a-file/cert.pfx")}) {
    const CliRun run = cli("download", {"--pfx-path", path});
    expectRefused(run, "開啟資料夾失敗, 請重新指定檔案儲存資料夾");
    EXPECT_NE(run.err.find(kNotStored), std::string::npos) << run.err;
  }
  EXPECT_TRUE(std::filesystem::is_directory(home_.path("a-folder")));
  EXPECT_EQ(readTextFile(home_.path("a-file")), "x");
}

TEST_F(AnswerRefusalTest, ACertificateWithoutItsKeyHereEndsTheSave) {
  ASSERT_NO_FATAL_FAILURE(startGateway());
  ASSERT_NO_FATAL_FAILURE(applyAndSave());
  // A new computer: the key the certificate was issued for is not here.
  for (const auto& entry : std::filesystem::directory_iterator(home_.home() + "/NOSK")) {
    if (entry.path().extension() == ".p8") std::filesystem::remove(entry.path());
  }
  const CliRun run = cli("download", {"--pfx-path", home_.path("new.pfx")});
  expectRefused(run, "<52111>");
  EXPECT_NE(run.err.find("這台電腦上沒有與這張憑證相符的私鑰"), std::string::npos) << run.err;
  EXPECT_FALSE(fileExists(home_.path("new.pfx")));
}

TEST_F(AnswerRefusalTest, ACertificateThatCannotBeReadEndsTheSave) {
  ASSERT_NO_FATAL_FAILURE(startGateway(
      R"({"dlCert": {"replyXml": "<r><rtnCode>0</rtnCode><cert>bm90IGEgY2VydGlmaWNhdGU=</cert><certInfo><certId>3</certId></certInfo></r>"}})"));
  ASSERT_NO_FATAL_FAILURE(applyAndSave());
  const CliRun run = cli("download", {"--pfx-path", home_.path("new.pfx")});
  expectRefused(run, "<52109>");
  EXPECT_FALSE(fileExists(home_.path("new.pfx")));
}

TEST_F(AnswerRefusalTest, AFullDiskEndsTheSave) {
  ASSERT_NO_FATAL_FAILURE(startGateway());
  ASSERT_NO_FATAL_FAILURE(applyAndSave());
  CliRun run;
  {
    // valo-cli inherits the limit: the PFX (a few kilobytes with its chain) cannot be
    // written whole, as on a full disk.
    ScopedFileSizeLimit limit(1536);
    ASSERT_TRUE(limit.active());
    run = cli("download", {"--pfx-path", home_.path("new.pfx")});
  }
  expectRefused(run, "存檔失敗, 請重新指定檔案儲存位置");
  EXPECT_FALSE(fileExists(home_.path("new.pfx")));
}

// A certificate the gateway issued and this computer did not store: the user is told to
// download it, and the download brings it.
TEST_F(AnswerRefusalTest, ACertificateIssuedButNotStoredIsToldOfAndDownloaded) {
  ASSERT_NO_FATAL_FAILURE(startGateway(R"({"applyCert": {"notXml": true, "times": 1}})"));
  // The reply is lost after the gateway issued the certificate.
  CliRun run = cli("apply");
  EXPECT_NE(run.status, 0) << run.err;
  EXPECT_NE(
      run.err.find("未收到主機的回覆, 主機可能已核發憑證。\n請執行 valo-cli download 下載憑證。\n"),
      std::string::npos)
      << run.err;
  // Cancelled at the save dialog (nobody at the input): nothing refused, but not stored.
  run = runCli(home_.tmp(), {"--yes", "download", "--id", "A123456789", "--password-file",
                             home_.path("password")});
  EXPECT_EQ(run.status, 6) << run.err;
  EXPECT_NE(run.err.find(kNotStored), std::string::npos) << run.err;
  run = cli("download");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err.find(kNotStored), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("憑證檔儲存位置: " + home_.home() + "/NOSK/A123456789.pfx\n"),
            std::string::npos)
      << run.out;
}

}  // namespace
}  // namespace valo::test
