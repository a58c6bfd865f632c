/*
 * Runs the gateway simulator as a child process for tests. start writes the scenario into a
 * private state folder, spawns the binary with ports and paths as arguments, and waits for its
 * ports.json before filling the port fields that the URL and endpoint getters read. The child's
 * stdin is a pipe this object holds open, and stop, kill and restart tear the child down and clear
 * the ports. journal and journalOf read the simulator's JSON-lines journal from the same folder.
 * ProgramsUseSimulator points three environment variables at a simulator until it is destroyed.
 */
#include "support/gateway_sim_process.h"

#include "support/test_util.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

// environ is passed to posix_spawn so the child inherits the environment as it is at spawn time.
extern char** environ;

namespace valo::test {
namespace {

// An unset or empty variable gives the fallback.
std::string envOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// mkdtemp replaces the XXXXXX in a writable copy and creates the folder with mode 0700. Failure
// yields "", which start reports.
std::string makeStateDir() {
  std::string pattern = envOr("TMPDIR", "/tmp") + "/valo-gateway-sim-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  return mkdtemp(buffer.data()) ? std::string(buffer.data()) : std::string();
}

// Truncates any earlier scenario; the stream's state after the write tells whether it succeeded.
bool writeScenario(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// These paths are fixed at build time through macros.
std::string GatewaySimProcess::binaryPath() { return VALO_GATEWAY_SIM_BINARY; }

std::string GatewaySimProcess::demoUpdateProgram() { return VALO_DEMO_UPDATE_PROGRAM; }

std::string GatewaySimProcess::demoFile(const std::string& name) {
  return std::string(VALO_GATEWAY_SIM_DEMO_DIR) + "/" + name;
}

GatewaySimProcess::GatewaySimProcess(const std::string& scenario)
    : GatewaySimProcess(Options{scenario, "", ""}) {}

GatewaySimProcess::GatewaySimProcess(Options options) { start(options); }

// Stops the child, closes the pipe and removes the state folder with its journal and log; removal
// errors are ignored.
GatewaySimProcess::~GatewaySimProcess() {
  stop();
  if (stdinPipe_ >= 0) close(stdinPipe_);
  if (!stateDir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(stateDir_, ignored);
  }
}

void GatewaySimProcess::start(const Options& options) {
  // The folder is made once per object, and restart reuses it.
  if (stateDir_.empty()) stateDir_ = makeStateDir();
  if (stateDir_.empty()) {
    error_ = "cannot create a state folder";
    return;
  }
  options_ = options;
  error_.clear();
  // A port file left by an earlier run of this folder would announce its ports.
  std::filesystem::remove(stateDir_ + "/ports.json");
  const std::string scenarioPath = stateDir_ + "/scenario.json";
  if (!writeScenario(scenarioPath, options.scenario)) {
    error_ = "cannot write the scenario";
    return;
  }
  // --demo-dir gets demoFile(""), the demo folder with a trailing slash. --stop-on-stdin-eof pairs
  // with the pipe made below.
  std::vector<std::string> args = {binaryPath(),
                                   "--port",
                                   std::to_string(options.httpsPort),
                                   "--http-port",
                                   std::to_string(options.httpPort),
                                   "--echo-port-1",
                                   std::to_string(options.echoPort1),
                                   "--echo-port-2",
                                   std::to_string(options.echoPort2),
                                   "--state-dir",
                                   stateDir_,
                                   "--scenario",
                                   scenarioPath,
                                   "--demo-dir",
                                   demoFile(""),
                                   "--stop-on-stdin-eof",
                                   "1"};
  if (options.idleCloseSeconds > 0) {
    args.insert(args.end(), {"--idle-close", std::to_string(options.idleCloseSeconds)});
  }
  if (!options.serverCert.empty()) {
    args.insert(args.end(),
                {"--server-cert", options.serverCert, "--server-key", options.serverKey});
  }
  // argv points into args, which must outlive the spawn. The vector ends with the null entry that
  // posix_spawn expects.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The simulator's standard input is a pipe only we write to: when this process ends,
  // even by a crash, the pipe closes and the simulator stops.
  int pipeEnds[2];
  // O_CLOEXEC keeps both ends out of the child's exec. The read end reaches the child only through
  // the dup2 action, whose new descriptor does not carry that flag.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe";
    return;
  }
  // This object keeps the write end and never writes to it; closing it is what ends the child's
  // input.
  stdinPipe_ = pipeEnds[1];
  const std::string logPath = stateDir_ + "/sim.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  // stdout goes to sim.log, truncated at each start, and stderr is duplicated onto it, so log()
  // returns both.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's read end is closed, leaving the child as its only reader.
  close(pipeEnds[0]);
  if (spawned != 0) {
    pid_ = -1;
    error_ = "cannot start " + binaryPath();
    return;
  }

  // Readiness: the simulator writes its port file (atomically) once both listeners are
  // bound; connections made from then on are queued until it accepts them.
  const std::string portFile = stateDir_ + "/ports.json";
  // Polls every 10 ms for up to 20 s, fails early if the child exits, and reports the log either
  // way.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      error_ = "the simulator exited: " + log();
      return;
    }
    std::string ports = readTextFile(portFile);
    if (!ports.empty()) {
      // Parsed without exceptions; a file that is not yet an object is retried on the next round.
      nlohmann::json parsed = nlohmann::json::parse(ports, nullptr, false);
      if (parsed.is_object()) {
        httpsPort_ = parsed.value("https", 0);
        httpPort_ = parsed.value("http", 0);
        echoPort1_ = parsed.value("echo1", 0);
        echoPort2_ = parsed.value("echo2", 0);
        // A key missing from the file leaves that port at 0.
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  error_ = "the simulator did not start in time: " + log();
}

// Sends SIGKILL with no grace period and reaps the child; unlike stop, it also closes the pipe.
void GatewaySimProcess::kill() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  httpsPort_ = httpPort_ = echoPort1_ = echoPort2_ = 0;
  if (stdinPipe_ >= 0) close(stdinPipe_);
  stdinPipe_ = -1;
}

// Closes the old pipe so that start can make a new one, then starts again with the saved options,
// taking the new scenario if one is given.
bool GatewaySimProcess::restart(const std::optional<std::string>& scenario) {
  stop();
  if (stdinPipe_ >= 0) close(stdinPipe_);
  stdinPipe_ = -1;
  Options options = options_;
  if (scenario) options.scenario = *scenario;
  start(options);
  return ready();
}

// Returns -1 when no child runs, when it had to be killed after 10 s, or when it ended by a
// signal; otherwise it returns the exit status. The pipe stays open.
int GatewaySimProcess::stop() {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  pid_t waited = 0;
  // A simulator that does not stop in time is killed, so a fault in it fails the test
  // (with -1) instead of hanging the run.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((waited = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (waited == 0) {
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
  httpsPort_ = httpPort_ = echoPort1_ = echoPort2_ = 0;
  if (waited <= 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

std::string GatewaySimProcess::log() const { return readTextFile(stateDir_ + "/sim.log"); }

std::string GatewaySimProcess::baseUrl() const {
  // Every URL uses loopback and the ports read from ports.json, so each is meaningful only while
  // those fields are set.
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + "/VEZIR/api/";
}

std::string GatewaySimProcess::httpBase() const {
  return "http://127.0.0.1:" + std::to_string(httpPort_);
}

std::string GatewaySimProcess::httpsBase() const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_);
}

std::string GatewaySimProcess::echoUrl1() const {
  return "http://127.0.0.1:" + std::to_string(echoPort1_) + "/";
}

std::string GatewaySimProcess::echoUrl2() const {
  return "http://127.0.0.1:" + std::to_string(echoPort2_) + "/";
}

// The API base URL, the demo public key and CA read from the demo folder, both echo URLs, and
// CP950 as the wire code page; the reply timeout keeps its default.
GatewayEndpoint GatewaySimProcess::endpoint() const {
  GatewayEndpoint endpoint;
  endpoint.baseUrl = baseUrl();
  endpoint.publicKeyPem = readTextFile(demoFile("gateway-public.pem"));
  endpoint.pinnedCaPem = readTextFile(demoFile("ca.pem"));
  endpoint.echoUrl1 = echoUrl1();
  endpoint.echoUrl2 = echoUrl2();
  endpoint.wireCodePage = "CP950";
  return endpoint;
}

std::vector<nlohmann::json> GatewaySimProcess::journal() const {
  std::vector<nlohmann::json> lines;
  // The whole file is read again on each call.
  std::string text = readTextFile(stateDir_ + "/journal.jsonl");
  // A line the simulator is still writing is not a line yet: read up to its last newline,
  // or a test polling the journal would see half an entry.
  text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A line cut short by a killed simulator is no entry either.
    nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    if (entry.is_object()) lines.push_back(std::move(entry));
  }
  return lines;
}

// Filters journal() by the action field, keeping the simulator's order.
std::vector<nlohmann::json> GatewaySimProcess::journalOf(const std::string& action) const {
  std::vector<nlohmann::json> lines;
  for (nlohmann::json& line : journal()) {
    if (line.value("action", "") == action) lines.push_back(std::move(line));
  }
  return lines;
}

ProgramsUseSimulator::ProgramsUseSimulator(const GatewaySimProcess& sim) {
  // For each of the gateway and the two echo URL variables, the earlier value or its absence is
  // remembered before being overwritten.
  const std::pair<const char*, std::string> values[] = {{kGatewayUrlVariable, sim.baseUrl()},
                                                        {kEchoUrl1Variable, sim.echoUrl1()},
                                                        {kEchoUrl2Variable, sim.echoUrl2()}};
  for (const auto& [name, value] : values) {
    const char* before = std::getenv(name);
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
}

ProgramsUseSimulator::~ProgramsUseSimulator() {
  // Variables that had a value get it back; variables that did not exist are unset.
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

// Uses the demo key and CA, with the gateway and echo addresses replaced by unreachable ones, for
// tests of failing connections.
GatewayEndpoint unreachableEndpoint() {
  GatewayEndpoint endpoint;
  endpoint.baseUrl = kNoGatewayUrl;
  endpoint.publicKeyPem = readTextFile(GatewaySimProcess::demoFile("gateway-public.pem"));
  endpoint.pinnedCaPem = readTextFile(GatewaySimProcess::demoFile("ca.pem"));
  endpoint.echoUrl1 = kNoEchoUrl;
  endpoint.echoUrl2 = kNoEchoUrl;
  return endpoint;
}

}  // namespace valo::test
