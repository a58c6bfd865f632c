// Preloaded into valo-cli by bench_cli_split (LD_PRELOAD) together with call_timing.cpp:
// at the program's exit, the time it spent inside the cryptographic calls and the round
// trips goes to the file named by VALO_CALL_TIMES, as "crypto_ms round_trip_ms fsync_ms".
#include <cstdio>
#include <cstdlib>

#include "lifecycle/call_timing.h"

namespace {

__attribute__((destructor)) void writeCallTimes() {
  const char* path = std::getenv("VALO_CALL_TIMES");
  if (path == nullptr) return;
  std::FILE* out = std::fopen(path, "w");
  if (out == nullptr) return;
  const valo::bench::CallTimes times = valo::bench::callTimes();
  std::fprintf(out, "%.3f %.3f %.3f\n", times.cryptoMs, times.roundTripMs, times.fsyncMs);
  std::fclose(out);
}

}  // namespace
