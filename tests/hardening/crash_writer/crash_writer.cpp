// valo-crash-writer: writes registry values, store entries and a PFX file in a loop so that
// a test can kill it at any moment (see crash_writer.h).

#include "hardening/crash_writer/crash_writer.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "pki/pfx_file.h"
#include "platform/linux/file_cert_store.h"
#include "platform/linux/file_registry.h"
#include "support/test_certs.h"

namespace valo::test {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

// notBefore of iteration i: a second after that of iteration i - 1.
std::string notBeforeOf(unsigned iteration) {
  // Counts from 2024-01-01 00:00:00 UTC and adds the iteration in seconds; timegm reads the struct
  // as UTC, so the result does not depend on the local time zone. For example, iteration 61 gives
  // "20240101000101Z".
  std::tm start = {};
  start.tm_year = 2024 - 1900;
  start.tm_mon = 0;
  start.tm_mday = 1;
  const time_t at = timegm(&start) + static_cast<time_t>(iteration);
  std::tm when;
  gmtime_r(&at, &when);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &when);
  return text;
}

// With `bytes` null, i2d_X509 allocates the DER buffer itself, which is copied and then released
// with OPENSSL_free; an empty string means the encoding failed.
std::string derOf(X509* cert) {
  unsigned char* bytes = nullptr;
  const int length = i2d_X509(cert, &bytes);
  if (length <= 0) return std::string();
  std::string der(reinterpret_cast<char*>(bytes), static_cast<size_t>(length));
  OPENSSL_free(bytes);
  return der;
}

// Sends the whole line in one write and reports false on a short write, which run turns into exit
// status 1.
bool say(const std::string& line) {
  const std::string text = line + "\n";
  return ::write(STDOUT_FILENO, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Returns 2 when the key file does not read, 1 at the first failed write or report, and 0 once
// `count` iterations are done. Every certificate shares the issuer, serial and key and differs
// only in its CN and a notBefore one second later per iteration.
int run(const std::string& stateRoot, const std::string& pfxPath, const std::string& keyPemFile,
        unsigned first, long count) {
  const std::optional<std::string> keyPem = readFileBytes(keyPemFile);
  EvpPkeyPtr key = keyPem ? privateKeyFromPem(*keyPem) : nullptr;
  if (!key) {
    std::fprintf(stderr, "valo-crash-writer: cannot read the key %s\n", keyPemFile.c_str());
    return 2;
  }
  platform::FileRegistry registry(stateRoot + "/registry", "");
  platform::FileCertStores stores(stateRoot);
  // A negative count loops until the process is killed; otherwise iterations run from first to
  // first + count - 1, so first 10 with count 1 writes only iteration 10.
  for (unsigned i = first; count < 0 || i < first + static_cast<unsigned long>(count); ++i) {
    CertOptions options;
    options.subject = {{"CN", crashCommonName(i)}};
    options.issuer = {{"CN", kCrashIssuerCn}};
    options.subjectKey = key.get();
    options.issuerKey = key.get();
    options.serialHex = kCrashSerialHex;
    options.notBefore = notBeforeOf(i);
    const std::string der = derOf(makeCert(options).get());

    const std::unique_ptr<platform::CertStore> my = stores.openSystemStore("MY");
    const std::unique_ptr<platform::CertStore> ca = stores.openSystemStore("CA");
    // Writes in a fixed order: the Iteration and Text values together, the second key, MY with the
    // key PEM, CA without a key, then the PFX. The chain stops at the first failure and names it.
    const char* failed =
        !registry.setValues(
            RegistryRoot::kCurrentUser, kCrashKey,
            {{"Iteration", RegistryValue::Dword(i)}, {"Text", RegistryValue::String(crashText(i))}})
            ? "registry"
        : !registry.setValue(RegistryRoot::kCurrentUser, kCrashSecondKey, "Iteration",
                             RegistryValue::Dword(i))
            ? "second registry key"
        : !my || my->addNewer({der, std::nullopt, "", *keyPem}) == platform::AddOutcome::kFailed
            ? "MY store"
        : !ca || ca->addNewer({der, std::nullopt, "", ""}) == platform::AddOutcome::kFailed
            ? "CA store"
        : writePfxFile(base64Encode(der), *keyPem, pfxPath, kCrashPfxPassword) != 0 ? "PFX file"
                                                                                    : nullptr;
    if (failed != nullptr) {
      std::fprintf(stderr, "valo-crash-writer: iteration %u: the %s write failed\n", i, failed);
      return 1;
    }
    // "done i" goes out only after all five writes of iteration i have returned, so a reader may
    // count i as finished.
    if (!say("done " + std::to_string(i))) return 1;
  }
  return 0;
}

}  // namespace
}  // namespace valo::test

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "usage: valo-crash-writer STATE_ROOT PFX_PATH KEY_PEM_FILE FIRST_ITERATION "
                 "[COUNT]\n");
    return 2;
  }
  const unsigned first = static_cast<unsigned>(std::stoul(argv[4]));
  // Without the fifth argument, count is -1, so run loops until it is killed.
  const long count = argc == 6 ? std::stol(argv[5]) : -1;
  return valo::test::run(argv[1], argv[2], argv[3], first, count);
}
