// Writing and reading a PFX file, ours next to the same work done by the bare OpenSSL
// calls in this process and by the `openssl pkcs12` command:
//   WritePfx_Ours     writePfxFile: the Base64 certificate and the PEM key in, the PFX in
//                     the program's one format out, written through a temporary file,
//                     fsync, rename and fsync of the folder
//   WritePfx_Bare     the same calls without our code around them: d2i_X509,
//                     PEM_read_bio_PrivateKey, PKCS12_create with the same algorithms and
//                     iterations, i2d_PKCS12, and the same temporary file, fsync, rename
//                     and fsync of the folder
//   WritePfx_Command  `openssl pkcs12 -export` with the same algorithms (process start
//                     included; the command does not fsync)
//   ReadPfx_Ours      checkPfxFile: read the file, verify the MAC, decrypt both bags and
//                     describe the certificate
//   ReadPfx_Bare      fread, d2i_PKCS12, PKCS12_parse and the same certificate fields
//                     (subject and issuer names, serial in hex, local validity times)
//   ReadPfx_Command   `openssl pkcs12 -nodes` decrypting both bags to /dev/null
// Target: ours within 1.1x of the bare calls. bench/run interleaves the repetitions so that
// load from elsewhere falls on all alike; compare the medians.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/provider.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "common/peak_memory.h"
#include "common/run_quietly.h"
#include "core/base64.h"
#include "core/openssl_ptr.h"
#include "pki/pfx_file.h"
#include "support/temp_home.h"
#include "support/test_certs.h"
#include "support/test_util.h"

namespace valo {
namespace {

constexpr int kRepetitions = 30;
constexpr char kPassword[] = "abcdefg1";
constexpr int kIterations = 2048;

// One certificate and key for every run, with the files the command reads.
struct Material {
  Material() {
    test::CertOptions options;
    options.subject = {{"C", "TW"}, {"O", "Test Org"}, {"CN", "A123456789-00-00"}};
    options.issuer = {{"C", "TW"}, {"O", "Test Org"}, {"CN", "Test CA"}};
    options.subjectKey = test::testKey(0);
    options.issuerKey = test::testKey(1);
    X509Ptr cert = test::makeCert(options);
    certDer = certificateDer(cert.get());
    certText = base64Encode(certDer);
    keyPem = privateKeyToPem(test::testKey(0));
    BioPtr bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), cert.get());
    test::writeTextFile(home.path("cert.pem"), memoryBioText(bio.get()));
    test::writeTextFile(home.path("key.pem"), keyPem);
    // The file every reader reads, in the program's format.
    readPath = home.path("read.pfx");
    writePfxFile(certText, keyPem, readPath, kPassword);
  }
  test::TempHome home;
  std::string certDer;
  std::string certText;
  std::string keyPem;
  std::string readPath;
};

Material& material() {
  static Material instance;
  return instance;
}

// The legacy provider RC2 needs, loaded once by either side; both run with it.
void loadProviders() {
  static const bool loaded = OSSL_PROVIDER_load(nullptr, "legacy") != nullptr &&
                             OSSL_PROVIDER_load(nullptr, "default") != nullptr;
  (void)loaded;
}

std::string firstEntry(X509_NAME* name, int nid) {
  char text[256] = "";
  X509_NAME_get_text_by_NID(name, nid, text, sizeof text);
  return text;
}

bool writeDurably(const std::string& path, const unsigned char* bytes, size_t length) {
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = ::write(fd, bytes, length) == static_cast<ssize_t>(length);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!written || !synced || ::rename(temp.c_str(), path.c_str()) != 0) return false;
  const int folder = ::open(path.substr(0, path.rfind('/')).c_str(), O_RDONLY | O_DIRECTORY);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void WritePfx_Ours(benchmark::State& state) {
  Material& m = material();
  const std::string path = m.home.path("ours.pfx");
  for (auto _ : state) {
    if (writePfxFile(m.certText, m.keyPem, path, kPassword) != 0) state.SkipWithError("write");
  }
  valo::bench::notePeakMemory(state);
}

void WritePfx_Bare(benchmark::State& state) {
  Material& m = material();
  loadProviders();
  const std::string path = m.home.path("bare.pfx");
  for (auto _ : state) {
    const std::vector<uint8_t> der = base64DecodeAll(m.certText);
    const unsigned char* next = der.data();
    X509* cert = d2i_X509(nullptr, &next, static_cast<long>(der.size()));
    BIO* bio = BIO_new_mem_buf(m.keyPem.data(), static_cast<int>(m.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    const std::string name = firstEntry(X509_get_subject_name(cert), NID_commonName);
    PKCS12* pfx = PKCS12_create(kPassword, name.c_str(), key, cert, nullptr,
                                NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                NID_pbe_WithSHA1And40BitRC2_CBC, kIterations, kIterations, 0);
    unsigned char* out = nullptr;
    const int length = pfx != nullptr ? i2d_PKCS12(pfx, &out) : -1;
    if (length <= 0 || !writeDurably(path, out, static_cast<size_t>(length))) {
      state.SkipWithError("write");
    }
    OPENSSL_free(out);
    PKCS12_free(pfx);
    EVP_PKEY_free(key);
    BIO_free(bio);
    X509_free(cert);
  }
  valo::bench::notePeakMemory(state);
}

void WritePfx_Command(benchmark::State& state) {
  Material& m = material();
  for (auto _ : state) {
    if (!valo::bench::runQuietly({"openssl",  "pkcs12",
                                  "-export",  "-legacy",
                                  "-in",      m.home.path("cert.pem"),
                                  "-inkey",   m.home.path("key.pem"),
                                  "-name",    "A123456789-00-00",
                                  "-keypbe",  "PBE-SHA1-3DES",
                                  "-certpbe", "PBE-SHA1-RC2-40",
                                  "-iter",    "2048",
                                  "-macalg",  "sha1",
                                  "-passout", std::string("pass:") + kPassword,
                                  "-out",     m.home.path("command.pfx")})) {
      state.SkipWithError("openssl pkcs12 -export failed");
    }
  }
  valo::bench::notePeakMemory(state);
}

void ReadPfx_Ours(benchmark::State& state) {
  Material& m = material();
  for (auto _ : state) {
    if (checkPfxFile(m.readPath, kPassword) != 0) state.SkipWithError("read");
  }
  valo::bench::notePeakMemory(state);
}

// A certificate time as local "%Y%m%d%H%M%S", as the program shows it.
std::string localTimeText(const ASN1_TIME* time) {
  std::tm utc{};
  if (ASN1_TIME_to_tm(time, &utc) != 1) return std::string();
  const time_t seconds = timegm(&utc);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
  return text;
}

void ReadPfx_Bare(benchmark::State& state) {
  Material& m = material();
  loadProviders();
  for (auto _ : state) {
    FILE* file = std::fopen(m.readPath.c_str(), "rb");
    PKCS12* pfx = file != nullptr ? d2i_PKCS12_fp(file, nullptr) : nullptr;
    if (file != nullptr) std::fclose(file);
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (pfx == nullptr || PKCS12_parse(pfx, kPassword, &key, &cert, &others) != 1) {
      state.SkipWithError("read");
    } else {
      // The fields the program describes a PFX with.
      X509_NAME* subject = X509_get_subject_name(cert);
      X509_NAME* issuer = X509_get_issuer_name(cert);
      std::string fields = firstEntry(subject, NID_commonName) +
                           firstEntry(subject, NID_organizationalUnitName) +
                           firstEntry(subject, NID_organizationName);
      for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                      NID_localityName, NID_stateOrProvinceName, NID_countryName}) {
        fields += firstEntry(issuer, nid);
      }
      BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
      char* hex = BN_bn2hex(serial);
      fields += hex;
      OPENSSL_free(hex);
      BN_free(serial);
      fields += localTimeText(X509_get0_notBefore(cert)) + localTimeText(X509_get0_notAfter(cert));
      benchmark::DoNotOptimize(fields);
    }
    sk_X509_pop_free(others, X509_free);
    X509_free(cert);
    EVP_PKEY_free(key);
    PKCS12_free(pfx);
  }
  valo::bench::notePeakMemory(state);
}

void ReadPfx_Command(benchmark::State& state) {
  Material& m = material();
  for (auto _ : state) {
    if (!valo::bench::runQuietly({"openssl", "pkcs12", "-legacy", "-nodes", "-in", m.readPath,
                                  "-passin", std::string("pass:") + kPassword, "-out",
                                  "/dev/null"})) {
      state.SkipWithError("openssl pkcs12 failed");
    }
  }
  valo::bench::notePeakMemory(state);
}

#define PFX_BENCHMARK(name)           \
  BENCHMARK(name)                     \
      ->Iterations(5)                 \
      ->Repetitions(kRepetitions)     \
      ->ReportAggregatesOnly(true)    \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()

PFX_BENCHMARK(WritePfx_Ours);
PFX_BENCHMARK(WritePfx_Bare);
PFX_BENCHMARK(WritePfx_Command);
PFX_BENCHMARK(ReadPfx_Ours);
PFX_BENCHMARK(ReadPfx_Bare);
PFX_BENCHMARK(ReadPfx_Command);

}  // namespace
}  // namespace valo

BENCHMARK_MAIN();
