#ifndef VALO_TESTS_SUPPORT_GATEWAY_SIM_PROCESS_H_
#define VALO_TESTS_SUPPORT_GATEWAY_SIM_PROCESS_H_

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "gateway/gateway_endpoint.h"

namespace valo::test {

// One valo-gateway-sim process for one test: started on free loopback ports with the
// test's scenario, in a private state folder, stopped (and the folder removed) by the
// destructor. Several run side by side without clashing.
//
// The binary and the demo keys are the build tree's (compiled in as VALO_GATEWAY_SIM_BINARY
// and VALO_GATEWAY_SIM_DEMO_DIR).
class GatewaySimProcess {
 public:
  struct Options {
    // Scenario JSON; the top-level keys it names replace the simulator's demo defaults.
    std::string scenario = "{}";
    // HTTPS certificate and key; empty for the demo certificate under the demo CA.
    std::string serverCert;
    std::string serverKey;
    // Listening ports; 0 lets the simulator choose free ones.
    int httpsPort = 0;
    int httpPort = 0;
    int echoPort1 = 0;
    int echoPort2 = 0;
    // Seconds a kept-alive HTTPS connection may stay without a request; 0 for the
    // simulator's default.
    int idleCloseSeconds = 0;
  };

  explicit GatewaySimProcess(const std::string& scenario = "{}");
  explicit GatewaySimProcess(Options options);
  ~GatewaySimProcess();
  GatewaySimProcess(const GatewaySimProcess&) = delete;
  GatewaySimProcess& operator=(const GatewaySimProcess&) = delete;

  // True once the simulator listens; otherwise error() says why.
  bool ready() const { return httpsPort_ > 0; }
  const std::string& error() const { return error_; }

  int httpsPort() const { return httpsPort_; }
  int httpPort() const { return httpPort_; }
  // "https://127.0.0.1:<port>/VEZIR/api/"
  std::string baseUrl() const;
  // "http://127.0.0.1:<port>"
  std::string httpBase() const;
  // "https://127.0.0.1:<port>": the gateway listener, which serves /template as well.
  std::string httpsBase() const;
  // The echo services: "http://127.0.0.1:<port>/".
  std::string echoUrl1() const;
  std::string echoUrl2() const;

  // An endpoint for this simulator: its base URL, the demo public key, the demo CA
  // pinned, its two echo services, code page CP950.
  GatewayEndpoint endpoint() const;

  // Every journal line written so far, in order.
  std::vector<nlohmann::json> journal() const;
  // The journal lines of one gateway action.
  std::vector<nlohmann::json> journalOf(const std::string& action) const;

  // Stops the simulator and returns its exit status (0 after a clean stop, -1 when it
  // died of a signal or was not running). The simulator's output is in its log.
  int stop();
  // Ends the simulator at once (SIGKILL), as a crash or a power cut would: no clean stop.
  void kill();
  // Starts the simulator again on the same state folder (new ports), with `scenario` in
  // place of the first one when given; it goes on with the users and certificates the
  // earlier run saved there. False when it does not start (error() says why).
  bool restart(const std::optional<std::string>& scenario = std::nullopt);
  std::string log() const;

  static std::string binaryPath();
  // valo-demo-update: the client update the simulator serves by default, a real program.
  static std::string demoUpdateProgram();
  static std::string demoFile(const std::string& name);

 private:
  void start(const Options& options);

  Options options_;
  std::string stateDir_;
  pid_t pid_ = -1;
  int stdinPipe_ = -1;
  int httpsPort_ = 0;
  int httpPort_ = 0;
  int echoPort1_ = 0;
  int echoPort2_ = 0;
  std::string error_;
};

// While it lives, the programs a test starts (valo, valo-cli) talk to `sim`: the
// environment names its gateway and echo services (VALO_GATEWAY_URL and the echo
// variables), which a demo build honours. The earlier values come back when it goes.
// Every test program starts with them naming port 0, where nothing can listen, so a
// program started without one of these reaches no gateway at all.
class ProgramsUseSimulator {
 public:
  explicit ProgramsUseSimulator(const GatewaySimProcess& sim);
  ~ProgramsUseSimulator();
  ProgramsUseSimulator(const ProgramsUseSimulator&) = delete;
  ProgramsUseSimulator& operator=(const ProgramsUseSimulator&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The addresses of port 0 on loopback: a connection there is refused at once.
inline constexpr char kNoGatewayUrl[] = "https://127.0.0.1:0/VEZIR/api/";
inline constexpr char kNoEchoUrl[] = "http://127.0.0.1:0/";

// An endpoint that reaches nothing (port 0), with the demo keys, for tests that need a
// Context but no gateway.
GatewayEndpoint unreachableEndpoint();

}  // namespace valo::test

#endif  // VALO_TESTS_SUPPORT_GATEWAY_SIM_PROCESS_H_
