#include "deploy/deploy_sources.h"

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "deploy/deploy_dialogs.h"
#include "pki/cert_info.h"
#include "pki/cert_search.h"
#include "pki/pfx_dialog_flows.h"
#include "pki/pfx_file.h"
#include "platform/pkcs12.h"

namespace valo {
namespace {

constexpr int kPrivateKeyUnreadable = 53201;
constexpr int kDeployCancelled = 55701;

// The single-choice flag of the dialog for `mode`, or "" when the mode shows none.
std::string dialogFlagOf(const std::string& mode) {
  if (mode == "M") return "N";
  if (mode == "S") return "Y";
  return "";
}

// Runs `dialog` and takes its browsers; false when the user cancelled.
bool chooseInDialog(Context& context, BrowserChoiceDialog& dialog, DeploymentResult& result) {
  if (!context.platform.ui.runDialog(dialog)) return false;
  result.browsers = dialog.chosenBrowsers();
  return true;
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
  if (!contents || !contents->certificate) return code::kPkcs12ParseFailed;
  if (!contents->key) return kPrivateKeyUnreadable;
  const int described = readPfxInfo(pfx.get(), password, result.certInfo);
  if (described != code::kSuccess) return described;

  const std::string flag = dialogFlagOf(context.config.get("depCert.mode"));
  const std::string selection = context.config.get("depCert.selectedBrowser");
  if (!flag.empty()) {
    DeployCertNoPasswordDialog dialog(discovery, context.platform.environment, flag,
                                      joinBrowserNames(discovery.selectBrowsers(selection)));
    if (!chooseInDialog(context, dialog, result)) return kDeployCancelled;
  } else {
    result.browsers = discovery.selectBrowsers(selection);
  }

  Pkcs12Ptr package = platform::createLegacyPfx(
      builtPackagePassword(context), result.certInfo["cn"], contents->key.get(),
      contents->certificate.get(), contents->others.get());
  const std::string packageDer = package ? platform::encodePkcs12(package.get()) : "";
  const std::string certDer = certificateDer(contents->certificate.get());
  if (packageDer.empty() || certDer.empty()) return code::kUnknownError;
  result.package = base64Encode(packageDer);
  result.certificate = base64Encode(certDer);
  return code::kSuccess;
}

int deployFromStore(Context& context, BrowserDiscovery& discovery, const std::string& serial,
                    const std::string& issuer, DeploymentResult& result) {
  std::unique_ptr<platform::CertStore> my = context.platform.certStores.openSystemStore("MY");
  if (!my) return code::kMyStoreOpenFailed;
  platform::MemoryCertStore exportStore;
  platform::StoredCert found;
  if (findCertByIssuerSerial(my.get(), issuer, serial, found) != code::kSuccess) {
    return code::kCertNotInMyStore;
  }
  const int described = describeCertDer(found.der, result.certInfo);
  if (described != code::kSuccess) return described;
  exportStore.addNewer(found);

  std::string password;
  const std::string flag = dialogFlagOf(context.config.get("depCert.mode"));
  const std::string selection = context.config.get("depCert.selectedBrowser");
  if (!flag.empty()) {
    DeployCertDialog dialog(discovery, context.platform.environment, flag,
                            joinBrowserNames(discovery.selectBrowsers(selection)));
    if (!chooseInDialog(context, dialog, result)) return kDeployCancelled;
    password = dialog.password;
  } else {
    result.browsers = discovery.selectBrowsers(selection);
    password = builtPackagePassword(context);
  }

  std::string packageDer;
  switch (platform::exportPfx(exportStore.certificates(),
                              context.platform.certStores.keyContainers(), password, packageDer)) {
    case platform::PfxExportResult::kOk:
      break;
    case platform::PfxExportResult::kKeyUnreadable:
      return kPrivateKeyUnreadable;
    case platform::PfxExportResult::kFailed:
      return code::kUnknownError;
  }
  result.package = base64Encode(packageDer);
  result.certificate = base64Encode(found.der);
  return code::kSuccess;
}

}  // namespace valo
