// Texts of the deployment from outside (a template, target URLs, certificate values, a
// browser's version line), of any length: read in one pass, never crashing; the certInfo
// block holds no angle bracket whatever the values.
#include <string>

#include "deploy/browser_version.h"
#include "deploy/deployment_page.h"
#include "deploy/template_url.h"
#include "deploy/trusted_sites.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  const std::vector<std::string> parts = valo::fuzz::splitParts(data, size, 2);
  const std::string& value = parts[0];
  const std::string& pageTemplate = parts[1];

  valo::declaresUtf8(pageTemplate);
  const std::string host = valo::trustedSiteHostOf(value);
  check(host.size() <= value.size(), "a host longer than its URL");
  valo::majorVersionText(value);
  valo::isDeploymentPageName(value);
  valo::templateUrlAllowed(value, true);

  valo::DeploymentResult result;
  result.certInfo["cn"] = value;
  result.certInfo["issuer"] = value;
  const std::string block = valo::buildCertInfoBlock(result);
  check(block.find_first_of("<>") == std::string::npos, "an angle bracket in the certInfo block");
  valo::fillTemplate(pageTemplate, block, "CP950");
  return 0;
}
