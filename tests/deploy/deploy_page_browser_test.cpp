// The generated page in a real browser: headless Chromium opens it from its file URL and
// the simulator's template script shows what it received.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/text_util.h"
#include "deploy/deploy_certificate.h"
#include "deploy/deployment_page.h"
#include "deploy/fake_browsers.h"
#include "ops/sim_certs.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

// Runs `command` and returns its standard output.
std::string outputOf(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return "";
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, n);
  return output;
}

std::string quoted(const std::string& text) { return "'" + replaceAll(text, "'", "'\\''") + "'"; }

class DeployPageBrowserTest : public SessionSimTest {};

TEST_F(DeployPageBrowserTest, ChromiumShowsTheDeployedCertificate) {
  // A name with quotes and markup: the page must show it as it is.
  const SimCert active = simCertFor("A123456789-00-00 \"VIP\" <b>x</b>", "7E3", "Y");
  ASSERT_NO_FATAL_FAILURE(
      startLoggedIn(scenarioWithCerts(nlohmann::json::array({active.json})).dump()));
  ASSERT_NE(
      platform_.certStores.openSystemStore("MY")->addNewer({active.der, {}, "", active.keyPem}),
      platform::AddOutcome::kFailed);
  FakeBrowsers browsers(platform_.home.path("browsers"), platform_.shell, platform_.registry);
  browsers.installAll();
  context().config.set("cert.readOrder", "ieCertStore");
  context().config.set("depCert.mode", "");
  context().config.set("depCert.selectedBrowser", "Chrome");
  context().config.set("depCert.templateUrl", sim_->httpsBase() + "/template");
  context().config.set("userIdno", kUserId);
  // A profile folder with a space, as the file URL must carry it.
  platform_.home.setVariable("USERPROFILE", platform_.home.path("my profile"));

  std::string message;
  ASSERT_EQ(deployCertificate(context(), browsers.fallbacks(), kUserId, message), 0) << message;
  ASSERT_EQ(platform_.shell.spawned().size(), 1u);
  const std::string url = platform_.shell.spawned()[0].arguments.at(0);
  EXPECT_NE(url.find("/my%20profile/NOSK/NOSKDepCert."), std::string::npos) << url;

  const char* sourceDir = std::getenv("VALO_TEST_SOURCE_DIR");
  const char* binaryDir = std::getenv("VALO_TEST_BINARY_DIR");
  ASSERT_NE(sourceDir, nullptr);
  const std::string screenshot =
      std::string(binaryDir != nullptr ? binaryDir : platform_.home.root().c_str()) +
      "/artifacts/deploy/deployment-page.png";
  const std::string output =
      outputOf("node " + quoted(std::string(sourceDir) + "/tests/deploy/show_deploy_page.mjs") +
               " " + quoted(url) + " " + quoted(screenshot) + " 2>&1");
  nlohmann::json shown = nlohmann::json::parse(output, nullptr, false);
  ASSERT_TRUE(shown.is_object()) << output;
  EXPECT_EQ(shown["cn"], "A123456789-00-00 \"VIP\" <b>x</b>");
  EXPECT_EQ(shown["serial"], "7E3");
  EXPECT_EQ(shown["issuer"], active.fields.at("issuer"));
  EXPECT_EQ(shown["status"], "Package received.");
  EXPECT_NE(shown["packageSize"], "0 bytes");
  EXPECT_TRUE(shown["errors"].empty()) << shown["errors"].dump();
}

}  // namespace
}  // namespace valo::test
