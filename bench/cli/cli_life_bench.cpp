// The resident memory of valo-cli over a whole certificate life against the simulator on
// loopback: apply, info, backup, passwd, renew and download, each a process of its own as
// a script would run them, in a temporary HOME. For each command the peak resident set
// (the child's ru_maxrss) and the wall time; the life's peak is the largest of them.
// `openssl req -newkey rsa:2048` is measured the same way for scale.
//
//   bench_cli_life [--lives N]   (default 3; the medians over the lives are printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "common/run_measured.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace {

using Usage = valo::bench::ChildUsage;
using valo::bench::runMeasured;

constexpr char kUser[] = R"("users": [{"id": "A123456789", "password": "demo1234",
    "phone": "0912345678", "email": "demo@example.com", "cn": "A123456789-00-00",
    "fnStatus": "10001", "certCount": 0, "effectCertCount": 0}])";

// One life; false when a command fails (its output is in the log named).
bool oneLife(std::map<std::string, std::vector<Usage>>& usages) {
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
  valo::test::writeTextFile(home.path("new-pfx-password"), "wxyz5678\n");
  const std::string otpCommand = "sed -n '$s/.*\"code\":\"\\([0-9]*\\)\".*/\\1/p' " + outbox;
  const std::string log = "/tmp/bench-cli-life.log";
  const std::vector<std::pair<std::string, std::vector<std::string>>> life = {
      {"apply", {"--otp-command", otpCommand, "--pfx-password-file", home.path("pfx-password")}},
      {"info", {}},
      {"backup",
       {"--pfx-path", home.path("backup.pfx"), "--pfx-password-file", home.path("pfx-password")}},
      {"passwd",
       {"--pfx-password-file", home.path("pfx-password"), "--new-pfx-password-file",
        home.path("new-pfx-password")}},
      {"renew",
       {"--otp-command", otpCommand, "--pfx-password-file", home.path("new-pfx-password")}},
      {"download", {"--pfx-password-file", home.path("new-pfx-password")}},
  };
  for (const auto& [command, extra] : life) {
    std::vector<std::string> words = {
        VALO_CLI_BINARY,      "--yes", command, "--id", "A123456789", "--password-file",
        home.path("password")};
    words.insert(words.end(), extra.begin(), extra.end());
    const Usage usage = runMeasured(words, home.tmp(), log);
    if (usage.status != 0) {
      std::fprintf(stderr, "valo-cli %s failed with %d; see %s\n", command.c_str(), usage.status,
                   log.c_str());
      return false;
    }
    usages[command].push_back(usage);
  }
  usages["openssl req"].push_back(runMeasured(
      {"openssl", "req", "-new", "-newkey", "rsa:2048", "-nodes", "-sha1", "-subj",
       "/CN=A123456789-00", "-keyout", home.path("key.pem"), "-out", home.path("req.pem")},
      home.tmp(), log));
  return true;
}

template <typename T>
T medianOf(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int lives = 3;
  if (argc >= 3 && std::strcmp(argv[1], "--lives") == 0) lives = std::max(1, std::atoi(argv[2]));
  std::map<std::string, std::vector<Usage>> usages;
  for (int i = 0; i < lives; ++i) {
    if (!oneLife(usages)) return 1;
  }
  long lifePeak = 0;
  for (const auto& [command, runs] : usages) {
    std::vector<double> ms;
    std::vector<long> rss;
    for (const Usage& usage : runs) {
      ms.push_back(usage.ms);
      rss.push_back(usage.maxRssKiB);
    }
    const long peak = *std::max_element(rss.begin(), rss.end());
    if (command != "openssl req") lifePeak = std::max(lifePeak, peak);
    std::printf("%-12s median %7.1f ms, peak RSS median %6.1f MiB, max %6.1f MiB\n",
                command.c_str(), medianOf(ms), medianOf(rss) / 1024.0, peak / 1024.0);
  }
  std::printf("whole life: peak RSS %.1f MiB over %d lives\n", lifePeak / 1024.0, lives);
  return 0;
}
