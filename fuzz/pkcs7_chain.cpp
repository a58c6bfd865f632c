// A certificate chain from the gateway, any bytes (sent as Base64): installCertChain
// never fails on it, and whatever it installs reads back from the stores as certificates.
#include <filesystem>
#include <string>
#include <system_error>

#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "fuzz_support.h"
#include "pki/cert_install.h"
#include "platform/linux/file_cert_store.h"
#include "platform/linux/file_registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  const std::string root = valo::fuzz::scratchFolder() + "/state";
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  valo::platform::FileCertStores stores(root);
  valo::platform::FileRegistry registry(root + "/registry", "");

  const int code = valo::installCertChain(stores, registry, valo::base64Encode(data, size));
  check(code == 0 || code == 53103 || code == 53105, "an unknown code");
  for (const char* name : {"MY", "CA", "ROOT"}) {
    std::unique_ptr<valo::platform::CertStore> store = stores.openSystemStore(name);
    if (!store) continue;
    for (const valo::platform::StoredCert& cert : store->certificates()) {
      check(code == 0, "a failed installation left a certificate");
      check(valo::certificateFromDer(cert.der) != nullptr, "a stored certificate does not read");
    }
  }
  return 0;
}
