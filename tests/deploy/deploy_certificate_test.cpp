// The whole deployment against the simulator: the certificate from the store or the PFX
// file, the dialogs answered by the scripted UI, the page written from the template, and
// the fake browsers it would open.
#include "deploy/deploy_certificate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/base64.h"
#include "core/file_util.h"
#include "core/result_codes.h"
#include "deploy/deploy_sources.h"
#include "deploy/deployment_page.h"
#include "deploy/fake_browsers.h"
#include "deploy/template_url.h"
#include "gateway/gateway_endpoint.h"
#include "ops/sim_certs.h"
#include "pki/pfx_file.h"
#include "platform/linux/linux_shell.h"
#include "platform/pkcs12.h"
#include "session/session_sim_fixture.h"
#include "support/nss_db_reader.h"

namespace valo::test {
namespace {

using Answer = platform::ScriptedUi::DialogAnswer;
using platform::RegistryRoot;

// The password used both to write the PFX file and as the scripted answer in its load dialog.
constexpr char kPfxPassword[] = "abcdefg1";

class DeployCertificateTest : public SessionSimTest {
 protected:
  // Logged in with the active certificate `active_`; its page template is `pageTemplate`
  // (the simulator's own when empty); the configuration of a deployment from `readOrder`
  // in `mode`, to the browsers `selection` names.
  void startDeployment(const std::string& readOrder, const std::string& mode,
                       const std::string& selection, const std::string& pageTemplate = "") {
    // The scenario carries only active_ as the certificate, and the template is overridden only
    // when one is given.
    nlohmann::json scenario = scenarioWithCerts(nlohmann::json::array({active_.json}));
    if (!pageTemplate.empty()) scenario["template"] = pageTemplate;
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(scenario.dump()));
    // Browsers are installed after login so that discovery during the deployment finds them.
    browsers_.installAll();
    context().config.set("cert.readOrder", readOrder);
    context().config.set("depCert.mode", mode);
    context().config.set("depCert.selectedBrowser", selection);
    context().config.set("depCert.templateUrl", sim_->httpsBase() + "/template");
    // One target is a host name and one is an IP with a port, so IE's trusted sites get both a
    // domain key and a range.
    context().config.set("depCert.targetUrl",
                         "https://trade.example.com/login,http://10.1.2.3:81/");
    context().config.set("userIdno", kUserId);
    // The PFX file sits in the same folder as the pages, but pages() only lists names starting
    // with NOSKDepCert.
    context().config.set("env.userPfxFilePath", platform_.home.path("home/NOSK/user.pfx"));
  }
  void installInMy() {
    // Any outcome other than kFailed counts as installed in MY.
    ASSERT_NE(
        platform_.certStores.openSystemStore("MY")->addNewer({active_.der, {}, "", active_.keyPem}),
        platform::AddOutcome::kFailed);
  }
  void writePfx() {
    ASSERT_EQ(writePfxFile(base64Encode(active_.der), active_.keyPem,
                           context().config.userPfxFilePath(), kPfxPassword),
              0);
  }
  int deploy() {
    std::string message;
    // On every call, failures included, the returned message must be the formatted text of the
    // returned code.
    const int result = deployCertificate(context(), browsers_.fallbacks(), kUserId, message);
    EXPECT_EQ(message, formatErrorMessage(result));
    return result;
  }

  // The simulator's answers to template fetches.
  std::vector<nlohmann::json> templateFetches() const {
    std::vector<nlohmann::json> fetches;
    for (nlohmann::json& line : sim_->journal()) {
      if (line.value("service", "") == "template") fetches.push_back(std::move(line));
    }
    return fetches;
  }

  std::string pageFolder() const { return platform_.home.path("home/NOSK"); }
  // The names of the pages in the folder.
  std::vector<std::string> pages() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(pageFolder(), error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("NOSKDepCert.", 0) == 0) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  // The one page written.
  std::string pagePath() const {
    // Fails the test unless exactly one page exists, and returns "" when there is none.
    const std::vector<std::string> names = pages();
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? "" : pageFolder() + "/" + names[0];
  }
  std::string pageText() const { return readFileBytes(pagePath()).value_or(""); }
  // The value of `key` in the page's certInfo block, unescaped only for quotes.
  std::string blockValue(const std::string& key) const {
    const std::string page = pageText();
    const std::string start = "\"" + key + "\":\"";
    const size_t at = page.find(start);
    if (at == std::string::npos) return "<absent>";
    const size_t end = page.find("\"\n", at + start.size());
    const size_t endLast = page.find("\",\n", at + start.size());
    return page.substr(at + start.size(), std::min(end, endLast) - at - start.size());
  }
  // The paths of the browsers started since the first `from`, in order, each with the
  // URL of the current page only.
  std::vector<std::string> started(size_t from = 0) const {
    std::vector<std::string> paths;
    const auto& spawned = platform_.shell.spawned();
    for (size_t i = from; i < spawned.size(); ++i) {
      EXPECT_EQ(spawned[i].arguments, std::vector<std::string>{fileUrlOf(pagePath())});
      paths.push_back(spawned[i].executable);
    }
    return paths;
  }
  static std::string decoded(const std::string& text) {
    const std::vector<uint8_t> bytes = base64DecodeAll(text);
    return std::string(bytes.begin(), bytes.end());
  }
  // The package of the page, opened with `password`.
  bool packageOpensWith(const std::string& password) const {
    const std::string der = decoded(blockValue("b64P12Cert"));
    Pkcs12Ptr pfx = platform::decodePkcs12(der);
    if (!pfx) return false;
    std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), password);
    return contents && contents->key && contents->certificate &&
           certificateDer(contents->certificate.get()) == active_.der;
  }

  // The third argument decides whether the gateway reports this certificate as the last active
  // one; "N" makes the deployment fail with kLastActiveCertFailed.
  SimCert active_ = simCertFor("A123456789-00-00", "5A", "Y");
  FakeBrowsers browsers_{platform_.home.path("browsers"), platform_.shell, platform_.registry};
};

TEST_F(DeployCertificateTest, StoreFirstThenThePfxFile) {
  // The issuer as the gateway writes it, the form the PFX check compares with.
  active_.json["issuer"] = "CN=Test CA, OU=Unit, O=Test Org, C=TW";
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore,pfx", "", "FireFox,Chrome",
                                          "<script>\n#importCertInfo#\n</script>"));
  ASSERT_NO_FATAL_FAILURE(writePfx());
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", kPfxPassword}}});
  // With the default mode no deployment dialog appears, so the single queued answer goes to the
  // PFX load dialog.
  ASSERT_EQ(deploy(), 0) << testing::PrintToString(platform_.ui.messageTexts());

  // Not in MY: the PFX file answered, through its load dialog.
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 1u);
  EXPECT_EQ(platform_.ui.dialogCalls()[0].title, "憑證檔儲存資訊");
  EXPECT_EQ(blockValue("serial"), "5A");
  EXPECT_EQ(blockValue("cn"), "A123456789-00-00");
  EXPECT_EQ(decoded(blockValue("certb64")), active_.der);
  // With no dialog, the package is protected by the package prefix followed by the user id.
  EXPECT_TRUE(packageOpensWith(std::string(kPackagePasswordPrefix) + kUserId));
  EXPECT_EQ(blockValue("certfinger"), "");

  // The page is the user's alone, named from the local time, opened in the browsers.
  struct stat info {};
  ASSERT_EQ(::stat(pagePath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Chrome starts before FireFox even though the selection named FireFox first, following the
  // table order.
  EXPECT_EQ(started(), (std::vector<std::string>{browsers_.chrome(), browsers_.firefox()}));
  EXPECT_TRUE(platform_.ui.messageTexts().empty());
  // The template was posted `version` alone, without an envelope.
  const auto fetches = templateFetches();
  ASSERT_EQ(fetches.size(), 1u);
  EXPECT_EQ(fetches[0]["params"], nlohmann::json::parse(R"([{"name":"version","value":"1.3"}])"));
  // Internet Explorer was not chosen: no trusted sites.
  EXPECT_FALSE(platform_.registry.keyExists(
      RegistryRoot::kCurrentUser,
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap"));
}

// Only "S" and "M" show the deployment dialog and only "N" shows the closing message. The empty
// mode and the lower-case "m" do neither.
TEST_F(DeployCertificateTest, ModesDecideTheDialogAndTheMessage) {
  const struct {
    const char* mode;
    bool dialog;
    bool singleChoice;
    bool message;
  } cases[] = {{"S", true, true, false},
               {"M", true, false, false},
               {"N", false, false, true},
               {"", false, false, false},
               {"m", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", c.mode, "Chrome,FireFox"));
    ASSERT_NO_FATAL_FAILURE(installInMy());
    if (c.dialog) {
      platform_.ui.queueDialogAnswer(Answer{std::nullopt,
                                            {{"browsers", "FireFox,Chrome 64"},
                                             {"password", "typed pw"},
                                             {"confirmation", "typed pw"}}});
    }
    // The fixture is reused across iterations, so dialogs, messages and spawns are counted from
    // their sizes before this deploy.
    const size_t messagesBefore = platform_.ui.messageTexts().size();
    const size_t dialogsBefore = platform_.ui.dialogCalls().size();
    const size_t spawnsBefore = platform_.shell.spawned().size();
    ASSERT_EQ(deploy(), 0);

    EXPECT_EQ(platform_.ui.dialogCalls().size() - dialogsBefore, c.dialog ? 1u : 0u);
    std::vector<std::string> expected = {browsers_.chrome(), browsers_.firefox()};
    if (c.dialog) {
      const auto& call = platform_.ui.dialogCalls().back();
      EXPECT_EQ(call.title, "瀏覽器憑證安裝資訊設定");
      // Pre-selected from the configuration; one only when a single browser may be chosen.
      EXPECT_EQ(call.initialValues.at("browsers"), c.singleChoice ? "Chrome" : "Chrome,FireFox");
      // The answer names FireFox and Chrome 64, but with a single choice only Chrome 64 is
      // started. In both dialog modes the typed password protects the package.
      expected = c.singleChoice
                     ? std::vector<std::string>{browsers_.chromeSideBySide()}
                     : std::vector<std::string>{browsers_.chromeSideBySide(), browsers_.firefox()};
      EXPECT_TRUE(packageOpensWith("typed pw"));
    } else {
      EXPECT_TRUE(packageOpensWith(std::string(kPackagePasswordPrefix) + kUserId));
    }
    const std::vector<std::string> allMessages = platform_.ui.messageTexts();
    const std::vector<std::string> messages(allMessages.begin() + messagesBefore,
                                            allMessages.end());
    EXPECT_EQ(messages, c.message ? std::vector<std::string>{kBrowsersOpenMessage}
                                  : std::vector<std::string>{});
    EXPECT_EQ(started(spawnsBefore), expected);
  }
}

TEST_F(DeployCertificateTest, ASelectionOfNothingStillWritesThePage) {
  // Lower-case "firefox" matches no browser, yet the page is still written, and mode N shows no
  // message when nothing is opened.
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "N", "firefox"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  ASSERT_EQ(deploy(), 0);
  EXPECT_EQ(blockValue("serial"), "5A");
  EXPECT_TRUE(platform_.shell.spawned().empty());
  EXPECT_TRUE(platform_.ui.messageTexts().empty());
}

TEST_F(DeployCertificateTest, OnePageAfterTwoDeploymentsAndOthersKept) {
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "Chrome"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  std::filesystem::create_directories(pageFolder());
  // The first file does not have the timestamp form and is kept. The second has that form and is
  // gone after the deployments, as the count of two shows.
  std::ofstream(pageFolder() + "/NOSKDepCert.old.htm") << "keep";
  std::ofstream(pageFolder() + "/NOSKDepCert.20200101000000000.htm") << "stale";
  ASSERT_EQ(deploy(), 0);
  const std::vector<std::string> first = pages();
  // Waiting 1.5 seconds on the test clock gives the second deployment a different time-based name
  // than the first.
  platform_.clock.sleepFor(std::chrono::milliseconds(1500));
  ASSERT_EQ(deploy(), 0);
  const std::vector<std::string> second = pages();
  ASSERT_EQ(second.size(), 2u);
  // Digits sort before "o", so the timestamped page comes first and old.htm second.
  EXPECT_EQ(second[1], "NOSKDepCert.old.htm");
  EXPECT_NE(second[0], first[0]);
  EXPECT_TRUE(std::regex_match(second[0], std::regex(R"(NOSKDepCert\.[0-9]{17}\.htm)")));
}

TEST_F(DeployCertificateTest, EveryMarkerIsReplacedAndValuesStayInsideTheirStrings) {
  active_ = simCertFor("A123456789-00-00 \"q\" </script>", "5A", "Y");
  ASSERT_NO_FATAL_FAILURE(
      startDeployment("ieCertStore", "", "Chrome",
                      "<meta charset=\"utf-8\">A #importCertInfo# B #importCertInfo# C"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  ASSERT_EQ(deploy(), 0);
  const std::string page = pageText();
  EXPECT_EQ(page.find("#importCertInfo#"), std::string::npos);
  // Inside the string, the quote becomes \", "<" and ">" become \x3C and \x3E, and "/" becomes \/,
  // so the value cannot end the script block.
  const size_t first =
      page.find("var certInfo={\n\"cn\":\"A123456789-00-00 \\\"q\\\" \\x3C\\/script\\x3E\",\n");
  ASSERT_NE(first, std::string::npos) << page;
  EXPECT_NE(page.find("var certInfo={", first + 1), std::string::npos);
  EXPECT_EQ(page.substr(0, 24), "<meta charset=\"utf-8\">A ");
  // Text around the markers is kept byte for byte, and each replaced block ends with "};".
  EXPECT_EQ(page.substr(page.size() - 4), "}; C");
}

TEST_F(DeployCertificateTest, InternetExplorerMakesTheTargetsTrustedSites) {
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "Internet Explorer"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  const std::string zoneMap =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\";
  // The Ranges key is created beforehand, and the new target's range is expected as Range1 under
  // it.
  platform_.registry.createKey(RegistryRoot::kCurrentUser, zoneMap + "Ranges");
  ASSERT_EQ(deploy(), 0);
  EXPECT_TRUE(platform_.registry.keyExists(RegistryRoot::kCurrentUser,
                                           zoneMap + "Domains\\trade.example.com"));
  EXPECT_EQ(platform_.registry.queryValue(RegistryRoot::kCurrentUser, zoneMap + "Ranges\\Range1",
                                          ":Range"),
            platform::RegistryValue::String("10.1.2.3"));
  EXPECT_EQ(started(), std::vector<std::string>{browsers_.internetExplorer()});
}

TEST_F(DeployCertificateTest, FailuresWriteNoPage) {
  // No source yields the certificate: not in MY, no PFX file, an unknown source.
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore,,PFX,pfx", "", "Chrome"));
  EXPECT_EQ(deploy(), code::kNoCertInfoFound);
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(templateFetches().empty());
  EXPECT_TRUE(platform_.shell.spawned().empty());

  // The user cancels the deployment dialog: the PFX file is not tried.
  ASSERT_NO_FATAL_FAILURE(installInMy());
  context().config.set("depCert.mode", "M");
  context().config.set("cert.readOrder", "ieCertStore,pfx");
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {}, false});
  const size_t dialogsBefore = platform_.ui.dialogCalls().size();
  // A cancelled deployment dialog ends with this code before the pfx source is tried.
  EXPECT_EQ(deploy(), 55701);
  ASSERT_EQ(platform_.ui.dialogCalls().size(), dialogsBefore + 1);
  EXPECT_EQ(platform_.ui.dialogCalls().back().title, "瀏覽器憑證安裝資訊設定");

  // The page cannot be written: no browser opens on a missing file.
  context().config.set("depCert.mode", "");
  // A plain file at the folder's path makes the page impossible to write.
  std::ofstream(platform_.home.path("home/NOSK")) << "a file where the folder goes";
  EXPECT_EQ(deploy(), code::kOpenFileForWriteFailed);
  EXPECT_TRUE(platform_.shell.spawned().empty());

  // The gateway names no last active certificate.
  active_ = simCertFor("A123456789-00-00", "5A", "N");
  // Logging in again with a certificate the gateway does not mark as last active makes the
  // deployment fail with its own code.
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "Chrome"));
  EXPECT_EQ(deploy(), code::kLastActiveCertFailed);
}

TEST_F(DeployCertificateTest, ATemplateOutsideHttpsEndsTheDeploymentBeforeAnything) {
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "Internet Explorer"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  const std::string zoneMap =
      "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\";
  platform_.registry.createKey(RegistryRoot::kCurrentUser, zoneMap + "Ranges");
  const std::string port = std::to_string(sim_->httpsPort());
  const std::string refused[] = {
      "http://192.0.2.10/template",               // plain HTTP to another host
      "http://127.0.0.1@192.0.2.10/template",     // ... that only looks like loopback
      "HTTPS://127.0.0.1:" + port + "/template",  // the transport would send it plainly
      "ftp://127.0.0.1/template",
      "file:///etc/hosts",
      "",
  };
  for (const std::string& url : refused) {
    context().config.set("depCert.templateUrl", url);
    const size_t boxes = platform_.ui.messageBoxes().size();
    const size_t asked = sim_->journal().size();
    // Each refused URL gives one message box with the refusal text, leaves the gateway's journal
    // unchanged, and stops before IE's trusted-site keys are written.
    EXPECT_EQ(deploy(), code::kHttpConnectFailed) << url;
    ASSERT_EQ(platform_.ui.messageBoxes().size(), boxes + 1) << url;
    EXPECT_EQ(platform_.ui.messageBoxes().back().text, templateUrlRefusedText(url));
    EXPECT_EQ(sim_->journal().size(), asked) << "the gateway was asked for " << url;
  }
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(platform_.shell.spawned().empty());
  EXPECT_FALSE(platform_.registry.keyExists(RegistryRoot::kCurrentUser, zoneMap + "Domains"));

  // The simulator's plain listener is on loopback: a demo build may use it.
  context().config.set("depCert.templateUrl", sim_->httpBase() + "/template");
  // A plain-HTTP loopback template is accepted only when the built-in endpoint is the demo one.
  EXPECT_EQ(deploy(), builtInEndpointIsDemo() ? code::kSuccess : code::kHttpConnectFailed);
}

TEST_F(DeployCertificateTest, TemplateFetchFailureEndsTheDeployment) {
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "Chrome"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  context().config.set("depCert.templateUrl", sim_->httpsBase() + "/no-such-template");
  // A template path the simulator does not serve ends the deployment with kUnknownError, before
  // any page or browser.
  EXPECT_EQ(deploy(), code::kUnknownError);
  EXPECT_TRUE(pages().empty());
  EXPECT_TRUE(platform_.shell.spawned().empty());
}

TEST_F(DeployCertificateTest, RealProgramsAreAskedTheirVersionAndStartedDetached) {
  platform::LinuxShell shell;
  // Assigned before startDeployment, so the deployment below runs its version probes and spawns
  // through this real shell.
  shell_ = &shell;
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "Chrome 64,FireFox"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  ASSERT_EQ(deploy(), 0);
  const std::string url = fileUrlOf(pagePath());
  for (const std::string& browser : {browsers_.chromeSideBySide(), browsers_.firefox()}) {
    std::optional<std::string> arguments;
    // The browsers are started detached, so the test polls for each one's argument file for up to
    // 100 × 50 ms, about 5 seconds.
    for (int i = 0; i < 100 && !arguments; ++i) {
      arguments = readFileBytes(browser + ".args");
      if (!arguments) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(arguments.value_or("<never started>"), url + "\n") << browser;
  }
  // Chrome was not selected and must never have been started.
  EXPECT_FALSE(readFileBytes(browsers_.chrome() + ".args").has_value());
}

TEST_F(DeployCertificateTest, CertInfoInTheTemplatesCodePage) {
  active_ = simCertFor("A123456789-00-00 測試", "5A", "Y");
  // The template declares no charset, and the empty selection opens no browser.
  ASSERT_NO_FATAL_FAILURE(startDeployment("ieCertStore", "", "", "<p>#importCertInfo#</p>"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  ASSERT_EQ(deploy(), 0);
  // Big5 bytes of the two characters.
  EXPECT_EQ(blockValue("cn"), "A123456789-00-00 \xb4\xfa\xb8\xd5");
}

}  // namespace
}  // namespace valo::test

namespace valo::test {
namespace {

TEST_F(DeployCertificateTest, TheBrowsersDatabasesGetTheCertificateAndOneNoticeSaysSo) {
  // The issuer as the gateway writes it, the form the PFX check compares with.
  active_.json["issuer"] = "CN=Test CA, OU=Unit, O=Test Org, C=TW";
  const struct {
    const char* readOrder;
    const char* browserDb;
  } cases[] = {{"pfx", ""}, {"ieCertStore", ""}, {"ieCertStore", "N"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.readOrder) + " browserDb=" + c.browserDb);
    ASSERT_NO_FATAL_FAILURE(startDeployment(c.readOrder, "", "Chrome"));
    context().config.set("depCert.browserDb", c.browserDb);
    if (std::string(c.readOrder) == "pfx") {
      ASSERT_NO_FATAL_FAILURE(writePfx());
      platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", kPfxPassword}}});
    } else {
      ASSERT_NO_FATAL_FAILURE(installInMy());
    }
    const std::string nssdb = platform_.home.home() + "/.pki/nssdb";
    // The database is removed first, so its existence afterwards shows whether this deployment
    // created it.
    std::filesystem::remove_all(nssdb);
    const size_t noticesBefore = platform_.ui.notices().size();
    ASSERT_EQ(deploy(), 0);

    // Each deployment adds exactly one notice, which lists the opened browsers and the database
    // result.
    ASSERT_EQ(platform_.ui.notices().size(), noticesBefore + 1);
    const std::string notice = platform_.ui.notices().back();
    EXPECT_NE(notice.find("已開啟憑證安裝網頁的瀏覽器: Chrome\n"), std::string::npos) << notice;
    if (std::string(c.browserDb) == "N") {
      EXPECT_NE(notice.find("瀏覽器憑證資料庫: 未匯入 (已關閉)"), std::string::npos) << notice;
      EXPECT_FALSE(std::filesystem::exists(nssdb));
    } else {
      EXPECT_NE(
          notice.find("瀏覽器憑證資料庫 Chromium/Chrome: 已匯入憑證與私密金鑰 (" + nssdb + ")"),
          std::string::npos)
          << notice;
      EXPECT_EQ(nssCertificates(nssdb).count(active_.der), 1u);
      EXPECT_EQ(nssKeyCount(nssdb), 1);
    }
  }
}

}  // namespace
}  // namespace valo::test
