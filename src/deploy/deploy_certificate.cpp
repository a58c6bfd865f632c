/*
 * Runs one certificate deployment from start to end. It checks the template address, asks the
 * gateway for the last active certificate, and takes the certificate from the configured sources.
 * It then fetches and fills the page template, writes the page, and optionally imports the
 * certificate into the browser databases. Finally it starts the chosen browsers on the page.
 * deploy stops at the first failing step and returns its code. deployCertificate turns any
 * exception into the unknown-error code and always fills the message text.
 */
#include "deploy/deploy_certificate.h"

#include "core/result_codes.h"
#include "core/text_util.h"
#include "deploy/browser_db_import.h"
#include "deploy/deploy_sources.h"
#include "deploy/deployment_page.h"
#include "deploy/template_url.h"
#include "deploy/trusted_sites.h"
#include "gateway/http_transport.h"
#include "ops/cert_query.h"
#include "platform/file_helpers.h"
#include "session/cert_lookup.h"

namespace valo {
namespace {

// The cancel code the sources return. It ends the deployment at once instead of trying the next
// source.
constexpr int kDeployCancelled = 55701;
constexpr char kInternetExplorerId[] = "0";

// The certificate from the first source of the read order that yields it: 0, 55701 when
// the user cancelled, 54406 when none did.
int deployFromSources(Context& context, BrowserDiscovery& discovery, const ParamMap& lastActive,
                      DeploymentResult& result) {
  // A reply without serial or issuer passes "" to the sources.
  const std::string serial = lastActive.count("serial") ? lastActive.at("serial") : "";
  const std::string issuer = lastActive.count("issuer") ? lastActive.at("issuer") : "";
  // Names other than "pfx" and "ieCertStore" are skipped. An empty or all-unknown read order ends
  // with 54406.
  for (const std::string& source : splitText(context.config.get("cert.readOrder"), ",")) {
    int outcome;
    DeploymentResult candidate;
    if (source == "pfx") {
      outcome = deployFromPfx(context, discovery, serial, issuer, candidate);
    } else if (source == "ieCertStore") {
      outcome = deployFromStore(context, discovery, serial, issuer, candidate);
    } else {
      continue;
    }
    if (outcome == kDeployCancelled) return outcome;
    if (outcome == code::kSuccess) {
      // Only a successful source's result is kept, so a failed source's partly filled candidate
      // never reaches the page.
      result = std::move(candidate);
      return code::kSuccess;
    }
  }
  return code::kNoCertInfoFound;
}

void registerTargetSites(Context& context) {
  for (const std::string& url : splitText(context.config.get("depCert.targetUrl"), ",")) {
    // Each comma-separated address is reduced to its host before it is registered.
    registerTrustedSite(context.platform.registry, trustedSiteHostOf(url));
  }
}

bool choseInternetExplorer(const DeploymentResult& result) {
  for (const BrowserEntry& browser : result.browsers) {
    if (browser.id == kInternetExplorerId) return true;
  }
  return false;
}

int deploy(Context& context, const BrowserFallbacks& fallbacks, const std::string& idno) {
  // Refused before anything is asked or written: a template that anyone on the path could
  // alter would make the page send the user's key elsewhere.
  const std::string templateUrl = context.config.get("depCert.templateUrl");
  // The check runs before resolveCn, so a refused template reaches neither the gateway nor the
  // disk.
  if (!templateUrlAllowed(templateUrl, builtInEndpointIsDemo())) {
    context.platform.ui.messageBox(templateUrlRefusedText(templateUrl));
    return code::kHttpConnectFailed;
  }

  const std::string cn = resolveCn(context, idno);
  const ParamMap lastActive = postQryLastActiveCert(context, cn);
  if (lastActive.empty()) return code::kLastActiveCertFailed;

  BrowserDiscovery discovery(context.platform, fallbacks);
  DeploymentResult result;
  const int sourced = deployFromSources(context, discovery, lastActive, result);
  if (sourced != code::kSuccess) return sourced;

  // Trusted sites are written only when the user's browsers include Internet Explorer, id "0".
  if (choseInternetExplorer(result)) registerTargetSites(context);

  std::string templateBytes;
  // The template is posted over the gateway's pinned CA with its reply timeout. A failed fetch
  // returns before any page file is touched.
  const int fetched = httpPostForm(context.platform.ui, context.gateway.endpoint().pinnedCaPem,
                                   templateUrl, {{"version", kClientVersion}}, templateBytes,
                                   context.gateway.endpoint().replyTimeoutMs);
  if (fetched != code::kSuccess) return fetched;
  const std::string page = fillTemplate(templateBytes, buildCertInfoBlock(result),
                                        context.gateway.endpoint().wireCodePage);

  const std::string profile = context.platform.environment.get("USERPROFILE");
  // Earlier pages are removed first, so after the write the new time-stamped page is the only one
  // in the folder.
  removeEarlierPages(deploymentPageFolder(profile));
  const std::string pagePath = deploymentPagePath(profile, context.platform.clock.now());
  // The page holds the private key (in its protected package): the user's alone.
  const int written = platform::writeFileWithFolders(context.platform.ui, pagePath, page, 0600);
  if (written != code::kSuccess) return written;

  // Before the browsers start, so that they find the certificate in their own databases.
  const bool importOn = isBrowserDbImportOn(context);
  std::vector<BrowserDbResult> imported;
  if (importOn) {
    // The short-circuit calls discoverBrowsers, a fresh look at the machine, only when no browser
    // was chosen.
    const bool anyDiscovered = !result.browsers.empty() || !discovery.discoverBrowsers().empty();
    imported =
        importIntoBrowserDatabases(context,
                                   databaseBrowsers(result.browsers, anyDiscovered,
                                                    context.config.get("depCert.selectedBrowser")),
                                   result.identity);
  }

  if (!result.browsers.empty()) {
    // In mode "N" the message box blocks until the user confirms, so the browsers start only
    // afterwards.
    if (context.config.get("depCert.mode") == "N") {
      context.platform.ui.messageBox(kBrowsersOpenMessage);
    }
    const std::string url = fileUrlOf(pagePath);
    for (const BrowserEntry& browser : result.browsers) {
      // Each browser is started detached and not waited for, so the notice follows at once.
      context.platform.shell.spawnDetached(browser.path, {url});
    }
  }
  // The notice is shown even when no browser was started.
  context.platform.ui.showNotice(deploymentSummary(result.browsers, importOn, imported));
  return code::kSuccess;
}

}  // namespace

int deployCertificate(Context& context, const BrowserFallbacks& fallbacks, const std::string& idno,
                      std::string& message) {
  int result;
  try {
    result = deploy(context, fallbacks, idno);
  } catch (...) {
    result = code::kUnknownError;
  }
  message = formatErrorMessage(result);
  return result;
}

}  // namespace valo
