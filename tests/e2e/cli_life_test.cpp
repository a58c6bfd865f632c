// A whole certificate life through the valo-cli sub-commands, as a script would run it.

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_process.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

// The gateway's configuration with the store the certificate is written to and read from
// first ("pfx" or "ieCertStore").
std::string sysConfigWithPrimaryStore(const std::string& primary) {
  const std::string order = primary == "pfx" ? "pfx,ieCertStore" : "ieCertStore,pfx";
  return R"({"app.dlUrl": "${httpBase}/download/app",
    "noskCpnt.dlUrl": "${httpBase}/download/noskCpnt",
    "component.activeX.classId32": "6E1E5D12-0C3B-4B8E-9C39-7D2B5F0A9E01",
    "component.activeX.version32": "1.0.0.1",
    "default.pfxFilePath": "#userHome#\\NOSK", "default.pfxFileName": "#cn#.pfx",
    "pfx.pwd.prompt": "密碼長度須為 8 至 16 個字元, 並包含英文字母及數字",
    "pfx.pwd.minLen": "8", "pfx.pwd.maxLen": "16", "pfx.pwd.digit": "1",
    "pfx.pwd.UCAlph": "0", "pfx.pwd.LCAlph": "1", "pfx.pwd.punctuation": "0",
    "cert.expType": ")" +
         order + R"(", "cert.readOrder": ")" + order + R"(",
    "depCert.autoDeploy": "N", "depCert.mode": "1",
    "depCert.targetUrl": "${httpBase}/trade/", "depCert.templateUrl": "${httpBase}/template",
    "depCert.selectedBrowser": "", "version": "1.3"})";
}

class CliLifeTest : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(PrimaryStore, CliLifeTest, ::testing::Values("pfx", "ieCertStore"));

TEST_P(CliLifeTest, FromApplicationToDownload) {
  TempHome home;
  const std::string outbox = home.path("otp-outbox.jsonl");
  GatewaySimProcess sim(R"({"otpOutbox": ")" + outbox + R"(", "sysConfig": )" +
                        sysConfigWithPrimaryStore(GetParam()) + R"(, "users": [{"id": "A123456789",
      "password": "demo1234", "phone": "0912345678", "email": "demo@example.com",
      "cn": "A123456789-00-00", "fnStatus": "10001", "certCount": 0,
      "effectCertCount": 0}]})");
  ASSERT_TRUE(sim.ready()) << sim.error();
  ProgramsUseSimulator programsUseSim(sim);
  writeTextFile(home.path("password"), "demo1234\n");
  writeTextFile(home.path("pfx-password"), "abcd1234\n");
  writeTextFile(home.path("new-pfx-password"), "wxyz5678\n");
  // The last code the simulator sent, as a user would copy it from the message.
  const std::string otpCommand = "sed -n '$s/.*\"code\":\"\\([0-9]*\\)\".*/\\1/p' " + outbox;

  auto cli = [&](const std::string& command, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--yes",      command,           "--id",
                                     "A123456789", "--password-file", home.path("password")};
    args.insert(args.end(), extra.begin(), extra.end());
    return runCli(home.tmp(), args);
  };

  CliRun run =
      cli("apply", {"--otp-command", otpCommand, "--pfx-password-file", home.path("pfx-password")});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("OTP 驗證碼正確, 接下來將為您繼續進行憑證申請作業\n憑證申請完成\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[主機端憑證資訊]\n  身分證號: A123456789\n"), std::string::npos)
      << run.out;
  ASSERT_EQ(sim.journalOf("applyCert").size(), 1u);

  run = cli("info", {});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("  憑證安裝: 已完成安裝\n[您電腦上的憑證資訊]\n  身分證號: A123456789\n"),
            std::string::npos)
      << run.out;

  const std::string backup = home.path("backup.pfx");
  run = cli("backup", {"--pfx-path", backup, "--pfx-password-file", home.path("pfx-password")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("憑證匯出完成\n"), std::string::npos) << run.out;
  EXPECT_TRUE(fileExists(backup));

  run = cli("passwd", {"--pfx-password-file", home.path("pfx-password"), "--new-pfx-password-file",
                       home.path("new-pfx-password")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "憑證檔密碼變更完成\n");

  run = cli("renew",
            {"--otp-command", otpCommand, "--pfx-password-file", home.path("new-pfx-password")});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證更新完成\n"), std::string::npos) << run.out;
  ASSERT_EQ(sim.journalOf("renewCert").size(), 1u);

  run = cli("download", {"--pfx-password-file", home.path("new-pfx-password")});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證下載完成\n"), std::string::npos) << run.out;
  ASSERT_EQ(sim.journalOf("dlCert").size(), 1u);

  // Every command logged in and out once; no request broke the protocol.
  EXPECT_EQ(sim.journalOf("doLogin").size(), 6u);
  EXPECT_EQ(sim.journalOf("doLogout").size(), 6u);
  for (const auto& entry : sim.journal()) {
    EXPECT_TRUE(entry.value("violations", nlohmann::json::array()).empty()) << entry.dump();
  }
}

}  // namespace
}  // namespace valo::test

namespace valo::test {
namespace {

// The gateway fails after it has issued the certificate: nothing written is lost, and a
// later download finishes the life.
TEST(CliLifeInterruptedTest, ADownloadFinishesAnApplicationTheGatewayFailedToComplete) {
  TempHome home;
  const std::string outbox = home.path("otp-outbox.jsonl");
  GatewaySimProcess sim(R"({"otpOutbox": ")" + outbox +
                        R"(", "faults": {"activeCert": {"httpStatus": 503, "times": 1}},
      "users": [{"id": "A123456789", "password": "demo1234", "phone": "0912345678",
      "email": "demo@example.com", "cn": "A123456789-00-00", "fnStatus": "10001",
      "certCount": 0, "effectCertCount": 0}]})");
  ASSERT_TRUE(sim.ready()) << sim.error();
  ProgramsUseSimulator programsUseSim(sim);
  writeTextFile(home.path("password"), "demo1234\n");
  writeTextFile(home.path("pfx-password"), "abcd1234\n");
  const std::string otpCommand = "sed -n '$s/.*\"code\":\"\\([0-9]*\\)\".*/\\1/p' " + outbox;
  const std::vector<std::string> common = {"--id",
                                           "A123456789",
                                           "--password-file",
                                           home.path("password"),
                                           "--pfx-password-file",
                                           home.path("pfx-password")};
  std::vector<std::string> apply = {"--yes", "apply", "--otp-command", otpCommand};
  apply.insert(apply.end(), common.begin(), common.end());
  CliRun run = runCli(home.tmp(), apply);
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("<54701>"), std::string::npos) << run.err;
  ASSERT_EQ(sim.journalOf("applyCert").size(), 1u);

  // The key of the request stays where it was written.
  size_t keys = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home.home() + "/NOSK")) {
    if (entry.path().extension() == ".p8") ++keys;
  }
  EXPECT_EQ(keys, 1u);

  std::vector<std::string> download = {"--yes", "download"};
  download.insert(download.end(), common.begin(), common.end());
  run = runCli(home.tmp(), download);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證下載完成\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  憑證安裝: 已完成安裝\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace valo::test
