/*
 * Takes the deployment certificate from either of two sources: the user's PFX file (deployFromPfx)
 * or the system MY store (deployFromStore). Each source reads the certificate and its description,
 * then lets chooseBrowsers settle the browsers, by dialog or by configuration. It then builds a
 * PKCS#12 package under a password and encodes the package and certificate as base64. It also
 * prepares the browser-database identity. The PFX path always uses builtPackagePassword. The store
 * path uses the password typed in its dialog when one was shown, and builtPackagePassword
 * otherwise.
 */
#include "deploy/deploy_sources.h"

#include <memory>
#include <optional>

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "deploy/browser_identity.h"
#include "deploy/deploy_dialogs.h"
#include "pki/cert_info.h"
#include "pki/cert_search.h"
#include "pki/pfx_dialog_flows.h"
#include "pki/pfx_file.h"
#include "platform/cert_chain.h"
#include "platform/pkcs12.h"

namespace valo {
namespace {

constexpr int kPrivateKeyUnreadable = 53201;
constexpr int kDeployCancelled = 55701;

// The browsers of a deployment: with `depCert.mode` "M" or "S" the ones the user picks in
// a deployment dialog (with the password fields when `askPassword`; `typedPassword` then
// gets what was typed there), pre-selected from `depCert.selectedBrowser`; otherwise the
// ones that selection names. 55701 when the user cancels.
int chooseBrowsers(Context& context, BrowserDiscovery& discovery, bool askPassword,
                   DeploymentResult& result, std::optional<std::string>& typedPassword) {
  // Modes other than "M" and "S", including an empty one, show no dialog and take the configured
  // selection directly.
  const std::string mode = context.config.get("depCert.mode");
  const std::string selection = context.config.get("depCert.selectedBrowser");
  if (mode != "M" && mode != "S") {
    result.browsers = discovery.selectBrowsers(selection);
    return code::kSuccess;
  }
  const std::string singleChoice = mode == "S" ? "Y" : "N";
  // The configured selection is first resolved against the discovered browsers. Only installed
  // browsers are pre-selected, in selectBrowsers' order.
  const std::string preselection = joinBrowserNames(discovery.selectBrowsers(selection));
  std::unique_ptr<BrowserChoiceDialog> dialog;
  // A second, non-owning pointer to the same dialog keeps access to its password after ownership
  // moves into `dialog`.
  DeployCertDialog* passwordDialog = nullptr;
  if (askPassword) {
    auto withPassword = std::make_unique<DeployCertDialog>(discovery, context.platform.environment,
                                                           singleChoice, preselection);
    passwordDialog = withPassword.get();
    dialog = std::move(withPassword);
  } else {
    dialog = std::make_unique<DeployCertNoPasswordDialog>(discovery, context.platform.environment,
                                                          singleChoice, preselection);
  }
  if (!context.platform.ui.runDialog(*dialog)) return kDeployCancelled;
  result.browsers = dialog->chosenBrowsers();
  // typedPassword is left unset without the password dialog, and the caller then falls back to the
  // built password.
  if (passwordDialog != nullptr) typedPassword = passwordDialog->password;
  return code::kSuccess;
}

}  // namespace

std::string builtPackagePassword(Context& context) {
  return kPackagePasswordPrefix + context.config.get("userIdno");
}

int deployFromPfx(Context& context, BrowserDiscovery& discovery, const std::string& serial,
                  const std::string& issuer, DeploymentResult& result) {
  std::string path = context.config.userPfxFilePath();
  std::string password;
  Pkcs12Ptr pfx;
  const int loaded = loadPfxWithDialog(context, path, password, issuer, serial, false, pfx);
  if (loaded != code::kSuccess) return loaded;
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), password);
  // A PFX that parses but carries no certificate is treated as a parse failure. A missing key gets
  // its own code.
  if (!contents || !contents->certificate) return code::kPkcs12ParseFailed;
  if (!contents->key) return kPrivateKeyUnreadable;
  const int described = readPfxInfo(pfx.get(), password, result.certInfo);
  if (described != code::kSuccess) return described;

  std::optional<std::string> typedPassword;
  // No password is asked for here, so the package below always uses the built password.
  const int chosen = chooseBrowsers(context, discovery, false, result, typedPassword);
  if (chosen != code::kSuccess) return chosen;

  Pkcs12Ptr package = platform::createLegacyPfx(
      builtPackagePassword(context), result.certInfo["cn"], contents->key.get(),
      contents->certificate.get(), contents->others.get());
  // A package that could not be created gives an empty encoding and so kUnknownError.
  const std::string packageDer = package ? platform::encodePkcs12(package.get()) : "";
  const std::string certDer = certificateDer(contents->certificate.get());
  if (packageDer.empty() || certDer.empty()) return code::kUnknownError;
  result.package = base64Encode(packageDer);
  result.certificate = base64Encode(certDer);
  std::vector<std::string> pool;
  // The pool for the chain is every other certificate that came in the PFX.
  for (int i = 0; i < sk_X509_num(contents->others.get()); ++i) {
    pool.push_back(certificateDer(sk_X509_value(contents->others.get(), i)));
  }
  result.identity = browserIdentity(contents->key.get(), certDer, pool, result.certInfo["cn"]);
  return code::kSuccess;
}

int deployFromStore(Context& context, BrowserDiscovery& discovery, const std::string& serial,
                    const std::string& issuer, DeploymentResult& result) {
  std::unique_ptr<platform::CertStore> my = context.platform.certStores.openSystemStore("MY");
  if (!my) return code::kMyStoreOpenFailed;
  // The export store receives only the found certificate, so the package carries that one
  // certificate.
  platform::MemoryCertStore exportStore;
  platform::StoredCert found;
  // Any lookup failure, not only an absent certificate, is reported as kCertNotInMyStore.
  if (findCertByIssuerSerial(my.get(), issuer, serial, found) != code::kSuccess) {
    return code::kCertNotInMyStore;
  }
  const int described = describeCertDer(found.der, result.certInfo);
  if (described != code::kSuccess) return described;
  exportStore.addNewer(found);

  std::optional<std::string> typedPassword;
  const int chosen = chooseBrowsers(context, discovery, true, result, typedPassword);
  if (chosen != code::kSuccess) return chosen;
  // In modes "M" and "S" the dialog's password is used, even when it is empty. Otherwise the built
  // password is used.
  const std::string password = typedPassword.value_or(builtPackagePassword(context));

  std::string packageDer;
  switch (platform::exportPfx(exportStore.certificates(),
                              context.platform.certStores.keyContainers(), password, packageDer)) {
    case platform::PfxExportResult::kOk:
      break;
    // A key that cannot be exported ends with 53201; any other export failure ends with
    // kUnknownError.
    case platform::PfxExportResult::kKeyUnreadable:
      return kPrivateKeyUnreadable;
    case platform::PfxExportResult::kFailed:
      return code::kUnknownError;
  }
  result.package = base64Encode(packageDer);
  result.certificate = base64Encode(found.der);
  std::optional<std::string> keyPem = found.privateKeyPem;
  // When the stored certificate carries no key PEM, the key is read from its key container.
  // Without a provider there is no key, and the identity's key part stays empty.
  if (keyPem->empty()) {
    keyPem = found.keyProvider
                 ? context.platform.certStores.keyContainers().read(found.keyProvider->container)
                 : std::nullopt;
  }
  EvpPkeyPtr key = keyPem ? privateKeyFromPem(*keyPem) : nullptr;
  result.identity =
      browserIdentity(key.get(), found.der, platform::chainCandidates(context.platform.certStores),
                      result.certInfo["cn"]);
  return code::kSuccess;
}

}  // namespace valo
