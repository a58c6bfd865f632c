// Key pair and request generation, ours next to the openssl command doing the same work:
// `openssl req -newkey rsa:2048 -nodes -sha1` makes a 2048-bit RSA key, a SHA-1 signed
// PKCS#10 request and writes the unencrypted PKCS#8 key and the request to files.
//   P8KeyRequest   createP8KeyRequest: key, request, the .p8 file (atomic write, fsync)
//   CspKeyRequest  createCspKeyRequest: key, request, the key container file and the five
//                  registry values of its KeyRecord (one atomic hive write)
//   OpensslReq     the command, process start included
// Key generation time varies widely with the primes found, so each is repeated and the
// medians are the numbers to compare (target: ours within 1.1x of the command's median);
// bench/keygen/run interleaves the repetitions so that load from elsewhere falls on all.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "common/peak_memory.h"
#include "common/run_quietly.h"
#include "pki/key_request.h"
#include "platform/linux/file_key_containers.h"
#include "support/test_platform.h"

namespace valo {
namespace {

constexpr int kRepetitions = 41;

void P8KeyRequest(benchmark::State& state) {
  test::TestPlatform platform;
  const std::string folder = platform.home.path("keys");
  for (auto _ : state) {
    KeyRequest result =
        createP8KeyRequest(platform.ui, platform.clock, "A123456789-00", 2048, folder);
    if (result.code != 0) state.SkipWithError("createP8KeyRequest failed");
    platform.clock.advance(std::chrono::milliseconds(1));  // a new file name each time
  }
  valo::bench::notePeakMemory(state);
}

void CspKeyRequest(benchmark::State& state) {
  test::TestPlatform platform;
  platform::FileKeyContainers keys(platform.home.valoHome() + "/keys");
  for (auto _ : state) {
    KeyRequest result =
        createCspKeyRequest(platform.registry, platform.clock, keys, "A123456789-00", 2048);
    if (result.code != 0) state.SkipWithError("createCspKeyRequest failed");
  }
  valo::bench::notePeakMemory(state);
}

void OpensslReq(benchmark::State& state) {
  test::TempHome home;
  const std::string key = home.path("key.pem");
  const std::string request = home.path("req.der");
  const std::vector<std::string> words = {
      "openssl",           "req",     "-new", "-newkey",  "rsa:2048", "-nodes", "-sha1", "-subj",
      "/CN=A123456789-00", "-keyout", key,    "-outform", "DER",      "-out",   request};
  for (auto _ : state) {
    if (!valo::bench::runQuietly(words)) state.SkipWithError("openssl req failed");
  }
  valo::bench::notePeakMemory(state);
}

BENCHMARK(P8KeyRequest)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(CspKeyRequest)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(OpensslReq)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace valo

BENCHMARK_MAIN();
