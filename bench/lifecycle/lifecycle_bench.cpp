// The new-certificate application into a PFX file against the simulator on loopback,
// with scripted dialogs, whole and in its parts, next to the bare OpenSSL work it holds:
//   ApplicationToPfx   applyNewCertToPfx: getFnStatus, key pair and request with the .p8
//                      file, applyCert, the save dialog writing the PFX, activeCert
//   KeyGeneration      createP8KeyRequest alone
//   ApplyCertRoundTrip postApplyCert with a ready request (the simulator verifies it and
//                      issues a certificate)
//   StatusAndReport    the two small round trips, getFnStatus and activeCert
//   SavePfx            the save step: pairing with the .p8 file and writing the PFX
//   BareOpenssl        RSA-2048 key generation, a SHA-1 signed PKCS#10 request and a
//                      PKCS#12 of the same format, in memory
// ApplicationToPfx also splits each run into the time inside the cryptographic calls, the
// time inside the round trips and everything else (target: under 10% of the total), from
// the same run (lifecycle/call_timing.h). bench/lifecycle/run interleaves the repetitions.
#include <benchmark/benchmark.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "common/peak_memory.h"
#include "core/base64.h"
#include "lifecycle/call_timing.h"
#include "ops/activation_report.h"
#include "ops/cert_application.h"
#include "ops/lifecycle_steps.h"
#include "pki/pfx_dialog_flows.h"
#include "session/context.h"
#include "session/function_status.h"
#include "support/gateway_sim_process.h"
#include "support/test_platform.h"

namespace valo {
namespace {

constexpr int kRepetitions = 15;
constexpr int kUsers = 64;

std::string userId(int k) { return "B" + std::to_string(100000000 + k); }
std::string userCn(int k) { return userId(k) + "-00-00"; }
// The envelope uses a key's first 16 bytes, so those differ between users.
std::string sessionKey(int k) { return "BENCHKEY" + std::to_string(10000000 + k); }

std::string scenario() {
  nlohmann::json users = nlohmann::json::array();
  nlohmann::json sessions = nlohmann::json::array();
  for (int k = 0; k < kUsers; ++k) {
    users.push_back({{"id", userId(k)},
                     {"password", "x"},
                     {"cn", userCn(k)},
                     {"fnStatus", "10001"},
                     {"certCount", 0},
                     {"effectCertCount", 0}});
    sessions.push_back({{"aeskey", sessionKey(k)}, {"user", userId(k)}});
  }
  return nlohmann::json({{"users", users}, {"sessions", sessions}}).dump();
}

// One simulator and one client for the whole run; each application uses a user of its own,
// since an application closes the user's status.
struct Loopback {
  Loopback()
      : sim(scenario()),
        context(platform::Services{platform.environment, platform.registry, platform.shell,
                                   platform.clock, platform.ui, platform.certStores},
                sim.endpoint()) {
    context.config.get("version");
    context.config.set("env.write.primaryCertStore", "pfx");
    context.config.set("env.write.secondaryCertStore", "");
    useUser(0);
    // The simulator makes its CA keys with the first certificate: not part of any run.
    const KeyRequest made = makeP8KeyRequest(context, userCn(0));
    request = made.request;
    std::string message;
    postApplyCert(context, userId(0), request, issued, message);
    std::filesystem::remove_all(context.config.get("env.userPrivateKeyFolder"));
  }
  void useUser(int k) {
    context.sessionKey = sessionKey(k);
    context.config.set("userIdno", userId(k));
  }
  void answerSave(const std::string& path) {
    platform.ui.queueDialogAnswer(
        {std::nullopt, {{"path", path}, {"password", "abcdefg1"}, {"confirmation", "abcdefg1"}}});
  }
  void clearKeys() { std::filesystem::remove_all(context.config.get("env.userPrivateKeyFolder")); }

  test::TestPlatform platform;
  test::GatewaySimProcess sim;
  Context context;
  std::string request;
  IssuedCertReply issued;
  int nextUser = 1;
};

Loopback& loopback() {
  static Loopback instance;
  return instance;
}

void ApplicationToPfx(benchmark::State& state) {
  Loopback& l = loopback();
  for (auto _ : state) {
    state.PauseTiming();
    if (l.nextUser >= kUsers) {
      state.SkipWithError("out of users");
      break;
    }
    const int k = l.nextUser++;
    l.useUser(k);
    l.answerSave(l.platform.home.path("pfx/" + std::to_string(k) + ".pfx"));
    l.platform.clock.advance(std::chrono::milliseconds(1));
    bench::resetCallTimes();
    const auto started = std::chrono::steady_clock::now();
    state.ResumeTiming();
    std::string message;
    if (applyNewCertToPfx(l.context, userCn(k), message) != 0) {
      state.SkipWithError(message.c_str());
      break;
    }
    state.PauseTiming();
    const double wholeMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
    const bench::CallTimes split = bench::callTimes();
    // One iteration per repetition: the counters are this run's, their medians the report's.
    state.counters["crypto_ms"] = split.cryptoMs;
    state.counters["round_trip_ms"] = split.roundTripMs;
    state.counters["fsync_ms"] = split.fsyncMs;
    state.counters["else_ms"] = wholeMs - split.cryptoMs - split.roundTripMs;
    state.counters["else_pct"] = 100 * (wholeMs - split.cryptoMs - split.roundTripMs) / wholeMs;
    l.clearKeys();
    state.ResumeTiming();
  }
  valo::bench::notePeakMemory(state);
}

void KeyGeneration(benchmark::State& state) {
  Loopback& l = loopback();
  for (auto _ : state) {
    l.platform.clock.advance(std::chrono::milliseconds(1));
    if (makeP8KeyRequest(l.context, userCn(0)).code != 0) {
      state.SkipWithError("key generation");
      break;
    }
    state.PauseTiming();
    l.clearKeys();
    state.ResumeTiming();
  }
  valo::bench::notePeakMemory(state);
}

void ApplyCertRoundTrip(benchmark::State& state) {
  Loopback& l = loopback();
  l.useUser(0);
  for (auto _ : state) {
    IssuedCertReply reply;
    std::string message;
    if (postApplyCert(l.context, userId(0), l.request, reply, message) != 0) {
      state.SkipWithError((message + " " + reply.rtnMsg).c_str());
    }
  }
  valo::bench::notePeakMemory(state);
}

void StatusAndReport(benchmark::State& state) {
  Loopback& l = loopback();
  l.useUser(0);
  for (auto _ : state) {
    FunctionStatus status;
    std::string message;
    if (queryFnStatus(l.context, userCn(0), message, status) != 0 ||
        postActiveCert(l.context, l.issued.certId, "/tmp/x.pfx", message) != 0) {
      state.SkipWithError(message.c_str());
    }
  }
  valo::bench::notePeakMemory(state);
}

void SavePfx(benchmark::State& state) {
  Loopback& l = loopback();
  l.useUser(0);
  const KeyRequest made = makeP8KeyRequest(l.context, userCn(0));
  IssuedCertReply issued;
  std::string message;
  postApplyCert(l.context, userId(0), made.request, issued, message);
  for (auto _ : state) {
    state.PauseTiming();
    l.answerSave(l.platform.home.path("save.pfx"));
    state.ResumeTiming();
    std::string path;
    std::string password;
    if (savePfxWithDialog(l.context, issued.cert, path, password) != 0) {
      state.SkipWithError("save");
    }
  }
  l.clearKeys();
  valo::bench::notePeakMemory(state);
}

void BareOpenssl(benchmark::State& state) {
  for (auto _ : state) {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509_REQ* request = X509_REQ_new();
    X509_NAME* name = X509_NAME_new();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("A123456789-00"), -1, -1, 0);
    X509_REQ_set_subject_name(request, name);
    X509_REQ_set_pubkey(request, key);
    X509_REQ_sign(request, key, EVP_sha1());
    unsigned char* der = nullptr;
    const int length = i2d_X509_REQ(request, &der);
    benchmark::DoNotOptimize(base64Encode(der, static_cast<size_t>(length)));
    OPENSSL_free(der);
    // A self-signed stand-in for the issued certificate, then the PKCS#12.
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_set_subject_name(cert, name);
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    PKCS12* p12 = PKCS12_create("abcdefg1", "A123456789-00", key, cert, nullptr,
                                NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                                NID_pbe_WithSHA1And40BitRC2_CBC, 2048, 2048, 0);
    unsigned char* p12der = nullptr;
    benchmark::DoNotOptimize(i2d_PKCS12(p12, &p12der));
    OPENSSL_free(p12der);
    PKCS12_free(p12);
    X509_free(cert);
    X509_NAME_free(name);
    X509_REQ_free(request);
    EVP_PKEY_free(key);
  }
  valo::bench::notePeakMemory(state);
}

#define LIFECYCLE_BENCHMARK(name)     \
  BENCHMARK(name)                     \
      ->Iterations(1)                 \
      ->Repetitions(kRepetitions)     \
      ->ReportAggregatesOnly(true)    \
      ->Unit(benchmark::kMillisecond) \
      ->UseRealTime()

LIFECYCLE_BENCHMARK(ApplicationToPfx);
LIFECYCLE_BENCHMARK(KeyGeneration);
LIFECYCLE_BENCHMARK(ApplyCertRoundTrip);
LIFECYCLE_BENCHMARK(StatusAndReport);
LIFECYCLE_BENCHMARK(SavePfx);
LIFECYCLE_BENCHMARK(BareOpenssl);

}  // namespace
}  // namespace valo

BENCHMARK_MAIN();
