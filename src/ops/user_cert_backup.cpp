/*
 * Backs up the certificate the gateway names as current. postQryCert supplies its issuer and
 * serial, and the certificate is then found in MY with them. The certificate and its locally
 * buildable chain are collected in an in-memory store, which is handed to the PFX save dialog
 * flow. Every failing step ends through endWithMessage with its own code, which also fills
 * `message`.
 */
#include "ops/user_cert_backup.h"

#include <memory>

#include "core/result_codes.h"
#include "ops/cert_query.h"
#include "pki/cert_search.h"
#include "pki/pfx_dialog_flows.h"
#include "platform/cert_chain.h"
#include "session/cert_lookup.h"

namespace valo {
namespace {

constexpr int kNoCn = 54601;
constexpr int kRootStoreOpenFailed = 54605;
constexpr int kCaStoreOpenFailed = 54607;

}  // namespace

int backupUserCert(Context& context, const std::string& idno, std::string& message) {
  const std::string cn = resolveCn(context, idno);
  if (cn.empty()) return endWithMessage(kNoCn, message);
  // An empty map means the query failed or returned nothing, and both cases give the
  // last-active-certificate code.
  ParamMap current = postQryCert(context, cn);
  if (current.empty()) return endWithMessage(code::kLastActiveCertFailed, message);
  const std::string serial = current["serial"];
  const std::string issuer = current["issuer"];

  platform::CertStores& stores = context.platform.certStores;
  std::unique_ptr<platform::CertStore> my = stores.openSystemStore("MY");
  if (!my) return endWithMessage(code::kMyStoreOpenFailed, message);
  std::unique_ptr<platform::CertStore> ca = stores.openSystemStore("CA");
  if (!ca) return endWithMessage(kCaStoreOpenFailed, message);
  std::unique_ptr<platform::CertStore> root = stores.openSystemStore("ROOT");
  if (!root) return endWithMessage(kRootStoreOpenFailed, message);
  platform::MemoryCertStore backup;

  platform::StoredCert found;
  if (findCertByIssuerSerial(my.get(), issuer, serial, found) != code::kSuccess) {
    return endWithMessage(code::kCertNotInMyStore, message);
  }
  backup.addNewer(found);
  // The chain as far as it can be built from what this computer holds; the certificate
  // itself comes first and is kept as found, with its key.
  for (const std::string& der :
       platform::buildCertChain(found.der, platform::chainCandidates(stores))) {
    // Chain entries carry only their DER bytes, with every other member left unset.
    backup.addNewer(platform::StoredCert{der, std::nullopt, "", ""});
  }

  // The path and password the dialog chose are not used afterwards; only the dialog flow's code is
  // returned.
  std::string path;
  std::string password;
  return endWithMessage(exportStorePfxWithDialog(context, backup, path, password), message);
}

}  // namespace valo
