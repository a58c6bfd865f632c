// valo-cli status and apply end to end against the simulator on loopback, each run split
// like the application flow: the time inside the round trips (curl_easy_perform, TLS
// included), inside the cryptographic calls, and everything else (process start, reading
// the configuration and the stores, files, the terminal). The split comes from
// libvalo_call_timing.so preloaded into valo-cli. Beside them, for scale: the curl
// command making the same number of HTTPS POSTs to the simulator in one process.
//
//   bench_cli_split [--runs N]   (default 5; medians are printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/run_measured.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace {

using valo::bench::ChildUsage;
using valo::bench::runMeasured;

constexpr char kUser[] = R"("users": [{"id": "A123456789", "password": "demo1234",
    "phone": "0912345678", "email": "demo@example.com", "cn": "A123456789-00-00",
    "fnStatus": "10001", "certCount": 0, "effectCertCount": 0}])";

struct Split {
  double wallMs = 0;
  double cryptoMs = 0;
  double roundTripMs = 0;
  double curlMs = 0;       // the curl command, same number of POSTs
  double startMs = 0;      // `valo-cli --version`: starting the program and nothing else
  double curlStartMs = 0;  // `curl --version`, the same for curl
  int posts = 0;
  double elseMs() const { return wallMs - cryptoMs - roundTripMs; }
};

int gatewayPosts(const valo::test::GatewaySimProcess& sim) {
  int count = 0;
  for (const auto& line : sim.journal()) count += line.value("listener", "") == "https";
  return count;
}

// One run of `command`; false when it failed.
bool runOnce(const std::string& command, std::map<std::string, std::vector<Split>>& splits) {
  valo::test::TempHome home;
  const std::string outbox = home.path("otp-outbox.jsonl");
  valo::test::GatewaySimProcess sim(R"({"otpOutbox": ")" + outbox + R"(", )" + kUser + "}");
  if (!sim.ready()) {
    std::fprintf(stderr, "the simulator did not start: %s\n", sim.error().c_str());
    return false;
  }
  valo::test::ProgramsUseSimulator programsUseSim(sim);
  valo::test::writeTextFile(home.path("password"), "demo1234\n");
  valo::test::writeTextFile(home.path("pfx-password"), "abcd1234\n");
  const std::string otpCommand = "sed -n '$s/.*\"code\":\"\\([0-9]*\\)\".*/\\1/p' " + outbox;
  const std::string times = home.path("call-times");
  const std::string log = "/tmp/bench-cli-split.log";

  std::vector<std::string> words = {"env",
                                    "LD_PRELOAD=" VALO_CALL_TIMING_LIBRARY,
                                    "VALO_CALL_TIMES=" + times,
                                    VALO_CLI_BINARY,
                                    "--yes",
                                    command,
                                    "--id",
                                    "A123456789",
                                    "--password-file",
                                    home.path("password")};
  if (command == "apply") {
    words.insert(words.end(),
                 {"--otp-command", otpCommand, "--pfx-password-file", home.path("pfx-password")});
  }
  const ChildUsage usage = runMeasured(words, home.tmp(), log);
  if (usage.status != 0) {
    std::fprintf(stderr, "valo-cli %s failed with %d; see %s\n", command.c_str(), usage.status,
                 log.c_str());
    return false;
  }
  Split split;
  split.wallMs = usage.ms;
  double fsyncMs = 0;
  std::ifstream in(times);
  if (!(in >> split.cryptoMs >> split.roundTripMs >> fsyncMs)) {
    std::fprintf(stderr, "no call times from valo-cli %s\n", command.c_str());
    return false;
  }

  // The same number of POSTs by the curl command, one process, one connection.
  split.posts = gatewayPosts(sim);
  const std::string ca = home.path("ca.pem");
  valo::test::writeTextFile(ca, sim.endpoint().pinnedCaPem);
  std::vector<std::string> curl = {"curl"};
  for (int i = 0; i < split.posts; ++i) {
    if (i > 0) curl.push_back("--next");
    curl.insert(curl.end(), {"-s", "-o", "/dev/null", "--cacert", ca, "-d", "version=1.3",
                             sim.baseUrl() + "checkVersion"});
  }
  const ChildUsage curlUsage = runMeasured(curl, home.tmp(), log);
  if (curlUsage.status != 0) {
    std::fprintf(stderr, "curl failed with %d\n", curlUsage.status);
    return false;
  }
  split.curlMs = curlUsage.ms;

  // Starting each program alone: loading libcurl and what it needs, in both.
  const ChildUsage start = runMeasured({VALO_CLI_BINARY, "--version"}, home.tmp(), log);
  const ChildUsage curlStart = runMeasured({"curl", "--version"}, home.tmp(), log);
  if (start.status != 0 || curlStart.status != 0) {
    std::fprintf(stderr, "a program did not start\n");
    return false;
  }
  split.startMs = start.ms;
  split.curlStartMs = curlStart.ms;
  splits[command].push_back(split);
  return true;
}

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc >= 3 && std::strcmp(argv[1], "--runs") == 0) runs = std::max(1, std::atoi(argv[2]));
  std::map<std::string, std::vector<Split>> splits;
  for (int i = 0; i < runs; ++i) {
    for (const char* command : {"status", "apply"}) {
      if (!runOnce(command, splits)) return 1;
    }
  }
  for (const auto& [command, list] : splits) {
    std::vector<double> wall, crypto, trips, rest, share, curl, start, curlStart;
    for (const Split& s : list) {
      wall.push_back(s.wallMs);
      crypto.push_back(s.cryptoMs);
      trips.push_back(s.roundTripMs);
      rest.push_back(s.elseMs());
      share.push_back(100.0 * s.elseMs() / s.wallMs);
      curl.push_back(s.curlMs);
      start.push_back(s.startMs);
      curlStart.push_back(s.curlStartMs);
    }
    std::printf(
        "%-7s whole %7.1f ms, round trips %6.1f ms (%d posts), cryptography %6.1f ms, "
        "everything else %6.1f ms (%.1f%%), curl same posts %6.1f ms; program start %6.1f ms, "
        "curl's %6.1f ms\n",
        command.c_str(), medianOf(wall), medianOf(trips), list.front().posts, medianOf(crypto),
        medianOf(rest), medianOf(share), medianOf(curl), medianOf(start), medianOf(curlStart));
  }
  return 0;
}
