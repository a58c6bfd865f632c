// A whole certificate life through the valo-cli sub-commands, as a script would run it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "cli/cli_process.h"
#include "deploy/fake_browsers.h"
#include "platform/linux/file_registry.h"
#include "support/fake_shell.h"
#include "support/gateway_sim_process.h"
#include "support/life_sys_config.h"
#include "support/nss_db_reader.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

// A stand-in Chrome registered in the test's own registry, so that the machine's browsers
// are never started; it records the address it is opened with.
class StandInBrowser {
 public:
  explicit StandInBrowser(const TempHome& home)
      : registry_(home.valoHome() + "/registry", "Desktop"),
        browsers_(home.path("browsers"), shell_, registry_) {
    path_ = browsers_.install("google-chrome", "Google Chrome 120.0.6099.109");
    browsers_.registerCommand("Google Chrome", path_);
  }

  // The page address of the last start, taken away so the next start is seen anew; ""
  // when it was not started.
  std::string takeOpenedPage() {
    const std::string args = path_ + ".args";
    if (!fileExists(args)) return "";
    std::string page = readTextFile(args);
    std::filesystem::remove(args);
    while (!page.empty() && page.back() == '\n') page.pop_back();
    return page;
  }

 private:
  FakeShell shell_;
  platform::FileRegistry registry_;
  FakeBrowsers browsers_;
  std::string path_;
};

// The deployment page a browser was opened with (by `run`) holds the certificate of the
// user.
void expectDeployedPage(const std::string& url, const CliRun& run) {
  ASSERT_EQ(url.rfind("file:///", 0), 0u) << url << run.out << run.err;
  const std::string page = readTextFile(url.substr(7));
  EXPECT_NE(page.find("\"cn\":\"A123456789-00-00\""), std::string::npos) << url;
}

// The user certificates (trust "u,u,u") of a browser database, by nickname.
std::vector<std::string> userCertsIn(const std::string& folder) {
  std::vector<std::string> nicknames;
  for (const auto& [nickname, trust] : nssListed(folder)) {
    if (trust == "u,u,u") nicknames.push_back(nickname);
  }
  return nicknames;
}

class CliLifeTest : public ::testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(PrimaryStore, CliLifeTest, ::testing::Values("pfx", "ieCertStore"));

TEST_P(CliLifeTest, FromApplicationToDownload) {
  TempHome home;
  const std::string outbox = home.path("otp-outbox.jsonl");
  GatewaySimProcess sim(R"({"otpOutbox": ")" + outbox + R"(", "sysConfig": )" +
                        lifeSysConfig(GetParam(), true) + R"(, "users": [{"id": "A123456789",
      "password": "demo1234", "phone": "0912345678", "email": "demo@example.com",
      "cn": "A123456789-00-00", "fnStatus": "10001", "certCount": 0,
      "effectCertCount": 0}]})");
  ASSERT_TRUE(sim.ready()) << sim.error();
  ProgramsUseSimulator programsUseSim(sim);
  StandInBrowser browser(home);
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

  // The configuration deploys after apply and renew, the user choosing in the dialog.
  CliRun run = cli("apply", {"--otp-command", otpCommand, "--pfx-password-file",
                             home.path("pfx-password"), "--browsers", "DEFAULT"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.err.find("瀏覽器憑證安裝資訊設定\n請選擇目的瀏覽器:\n"), std::string::npos)
      << run.err;
  expectDeployedPage(browser.takeOpenedPage(), run);
  // Chrome's own certificate database in the home folder got the certificate and its key.
  const std::string nssdb = home.home() + "/.pki/nssdb";
  EXPECT_NE(run.err.find("已開啟憑證安裝網頁的瀏覽器: Chrome\n瀏覽器憑證資料庫 Chromium/Chrome: "
                         "已匯入憑證與私密金鑰 (" +
                         nssdb + ")\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(userCertsIn(nssdb), std::vector<std::string>{"A123456789-00-00 (VALO)"});
  EXPECT_EQ(nssKeyCount(nssdb), 1);
  const std::set<std::string> applied = nssCertificates(nssdb);
  EXPECT_NE(run.out.find("OTP 驗證碼正確, 接下來將為您繼續進行憑證申請作業\n憑證申請完成\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("[主機端憑證資訊]\n  身分證號: A123456789\n"), std::string::npos)
      << run.out;
  ASSERT_EQ(sim.journalOf("applyCert").size(), 1u);
  if (std::string(GetParam()) == "pfx") {
    // The file is named after the identity number, not hidden as the bare extension.
    EXPECT_TRUE(fileExists(home.home() + "/NOSK/A123456789.pfx"));
  }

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
  EXPECT_EQ(run.out,
            "憑證檔密碼變更完成\n憑證檔儲存位置: " + home.home() + "/NOSK/A123456789.pfx\n");

  run = cli("renew", {"--otp-command", otpCommand, "--pfx-password-file",
                      home.path("new-pfx-password"), "--browsers", "Chrome"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證更新完成\n"), std::string::npos) << run.out;
  expectDeployedPage(browser.takeOpenedPage(), run);
  ASSERT_EQ(sim.journalOf("renewCert").size(), 1u);
  // The renewed certificate took the place of the applied one, key and all.
  EXPECT_NE(run.err.find("已匯入憑證與私密金鑰, 已移除先前的憑證 1 張"), std::string::npos)
      << run.err;
  EXPECT_EQ(userCertsIn(nssdb), std::vector<std::string>{"A123456789-00-00 (VALO)"});
  EXPECT_EQ(nssKeyCount(nssdb), 1);
  const std::set<std::string> renewed = nssCertificates(nssdb);
  EXPECT_EQ(renewed.size(), applied.size());
  EXPECT_NE(renewed, applied);

  run = cli("download", {"--pfx-password-file", home.path("new-pfx-password")});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證下載完成\n"), std::string::npos) << run.out;
  ASSERT_EQ(sim.journalOf("dlCert").size(), 1u);
  EXPECT_EQ(browser.takeOpenedPage(), "");

  // A browser that is not listed ends the command (the answer is refused, nobody
  // cancelled); the one listed takes the certificate.
  run =
      cli("deploy", {"--pfx-password-file", home.path("new-pfx-password"), "--browsers", "Opera"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("沒有這個選項: Opera\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("refused: 沒有這個選項: Opera"), std::string::npos) << run.err;
  EXPECT_EQ(browser.takeOpenedPage(), "");
  run =
      cli("deploy", {"--pfx-password-file", home.path("new-pfx-password"), "--browsers", "Chrome"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "");
  expectDeployedPage(browser.takeOpenedPage(), run);
  EXPECT_NE(run.err.find("瀏覽器憑證資料庫 Chromium/Chrome: 憑證已在其中 (" + nssdb + ")\n"),
            std::string::npos)
      << run.err;
  // Turned off, the page alone is handed over.
  run = cli("deploy", {"--pfx-password-file", home.path("new-pfx-password"), "--browsers", "Chrome",
                       "--no-browser-db"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  expectDeployedPage(browser.takeOpenedPage(), run);
  EXPECT_NE(run.err.find("瀏覽器憑證資料庫: 未匯入 (已關閉)\n"), std::string::npos) << run.err;
  EXPECT_EQ(nssCertificates(nssdb), renewed);

  // Every command logged in and out once; no request broke the protocol.
  EXPECT_EQ(sim.journalOf("doLogin").size(), 9u);
  EXPECT_EQ(sim.journalOf("doLogout").size(), 9u);
  for (const auto& entry : sim.journal()) {
    EXPECT_TRUE(entry.value("violations", nlohmann::json::array()).empty()) << entry.dump();
  }
}

}  // namespace
}  // namespace valo::test

namespace valo::test {
namespace {

// How the gateway stops answering once it has issued the certificate and the client has
// stored it: it fails the activation report, or it is killed while the report waits.
enum class Interruption { kReportFails, kGatewayKilled };

struct InterruptedCase {
  const char* store;  // the primary store
  Interruption interruption;
};

// How a case is named in test listings.
void PrintTo(const InterruptedCase& c, std::ostream* out) {
  *out << c.store
       << (c.interruption == Interruption::kGatewayKilled ? " gateway killed" : " report fails");
}

class CliLifeInterruptedTest : public ::testing::TestWithParam<InterruptedCase> {};

INSTANTIATE_TEST_SUITE_P(Stores, CliLifeInterruptedTest,
                         ::testing::Values(InterruptedCase{"pfx", Interruption::kReportFails},
                                           InterruptedCase{"pfx", Interruption::kGatewayKilled},
                                           InterruptedCase{"ieCertStore",
                                                           Interruption::kGatewayKilled}));

std::string userScenario(const std::string& store, const std::string& faults) {
  return R"({"faults": )" + faults + R"(, "sysConfig": )" + lifeSysConfig(store, true) +
         R"(, "users": [{"id": "A123456789", "password": "demo1234", "phone": "0912345678",
      "email": "demo@example.com", "cn": "A123456789-00-00", "fnStatus": "30001",
      "certCount": 0, "effectCertCount": 0}]})";
}

size_t filesWithExtension(const std::string& folder, const std::string& extension) {
  size_t count = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ignored)) {
    if (entry.path().extension() == extension) ++count;
  }
  return count;
}

// Nothing the client wrote is lost, and a later download, against the gateway started
// again where it was stopped, finishes the life.
TEST_P(CliLifeInterruptedTest, ADownloadFinishesTheApplication) {
  const InterruptedCase& c = GetParam();
  const bool kill = c.interruption == Interruption::kGatewayKilled;
  TempHome home;
  // The report waits far longer than the test: only the kill ends it.
  GatewaySimProcess sim(
      userScenario(c.store, kill ? R"({"activeCert": {"delayMs": 600000}})"
                                 : R"({"activeCert": {"httpStatus": 503, "times": 1}})"));
  ASSERT_TRUE(sim.ready()) << sim.error();
  auto programsUseSim = std::make_unique<ProgramsUseSimulator>(sim);
  writeTextFile(home.path("password"), "demo1234\n");
  writeTextFile(home.path("pfx-password"), "abcd1234\n");
  const std::vector<std::string> common = {"--id",
                                           "A123456789",
                                           "--password-file",
                                           home.path("password"),
                                           "--pfx-password-file",
                                           home.path("pfx-password")};
  std::vector<std::string> apply = {"--yes", "apply"};
  apply.insert(apply.end(), common.begin(), common.end());
  std::future<CliRun> applying =
      std::async(std::launch::async, [&] { return runCli(home.tmp(), apply); });
  if (kill) {
    bool waiting = false;
    for (int i = 0; i < 6000 && !waiting; ++i) {
      for (const auto& line : sim.journal()) {
        if (line.value("delayedAction", "") == "activeCert") waiting = true;
      }
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(waiting) << "the activation report never came";
    sim.kill();
  }
  CliRun run = applying.get();
  EXPECT_EQ(run.status, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("<54701>"), std::string::npos) << run.err;

  // The request's key and the stored certificate stay: the `.p8` key and the PFX file, or
  // the key container and the store's certificate.
  if (std::string(c.store) == "pfx") {
    EXPECT_EQ(filesWithExtension(home.home() + "/NOSK", ".p8"), 1u);
    EXPECT_EQ(filesWithExtension(home.home() + "/NOSK", ".pfx"), 1u);
  } else {
    EXPECT_EQ(filesWithExtension(home.valoHome() + "/keys", ".pem"), 1u);
    EXPECT_EQ(filesWithExtension(home.valoHome() + "/certstores/MY", ".der"), 1u);
  }

  if (kill) {
    programsUseSim.reset();
    ASSERT_TRUE(sim.restart(userScenario(c.store, "{}"))) << sim.error();
    programsUseSim = std::make_unique<ProgramsUseSimulator>(sim);
  }
  std::vector<std::string> download = {"--yes", "download"};
  download.insert(download.end(), common.begin(), common.end());
  run = runCli(home.tmp(), download);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("憑證下載完成\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  憑證安裝: 已完成安裝\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace valo::test
