// The files of a certificate store and a key container, any bytes: a certificate
// ("<thumbprint>.der"), its properties (".props") naming a key container, and the
// container's key file. Reading the store and exporting what it holds (which reads the
// container and its key) never fails on them.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "fuzz_support.h"
#include "platform/cert_store.h"
#include "platform/linux/file_cert_store.h"
#include "platform/pkcs12.h"

namespace {

// The program's own container name form, so the key file is read.
constexpr char kContainer[] = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  const std::vector<std::string> parts = valo::fuzz::splitParts(data, size, 3);
  const std::string root = valo::fuzz::scratchFolder() + "/state";
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  valo::platform::FileCertStores stores(root);
  std::unique_ptr<valo::platform::CertStore> my = stores.openSystemStore("MY");
  check(my != nullptr, "MY does not open");

  const std::string folder = root + "/certstores/MY";
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::create_directories(root + "/keys", ignored);
  const std::string stem = folder + "/" + valo::platform::sha1Thumbprint(parts[0]);
  writeFile(stem + ".der", parts[0]);
  writeFile(stem + ".props", parts[1]);
  writeFile(root + "/keys/" + kContainer + ".pem", parts[2]);

  const std::vector<valo::platform::StoredCert> certs = my->certificates();
  check(certs.size() <= 1, "one certificate file read as more");
  if (!certs.empty()) check(certs[0].der == parts[0], "the certificate changed on reading");
  std::string pfx;
  valo::platform::exportPfx(certs, stores.keyContainers(), "password", pfx);
  return 0;
}
