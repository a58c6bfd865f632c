// valo-gateway-sim: the project's registration-authority gateway for tests and the demo.
// HTTPS on loopback for the gateway actions, plain HTTP for the echo services, the
// deployment template and downloads. Test keys only; never linked into the client.
#include <arpa/inet.h>
#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gateway_service.h"
#include "journal.h"
#include "plain_service.h"
#include "sim_crypto.h"
#include "sim_state.h"

namespace {

using valo::sim::Json;

constexpr char kUsage[] =
    "usage: valo-gateway-sim [options]\n"
    "  --host ADDRESS       listening address (default 127.0.0.1)\n"
    "  --port N             HTTPS port of the gateway actions (default 8443; 0 = any free)\n"
    "  --http-port N        plain-HTTP port of the template and downloads (default 8080; 0 = any)\n"
    "  --echo-port-1 N      plain-HTTP port of the first address echo service, at / (default\n"
    "                       8081; 0 = any)\n"
    "  --echo-port-2 N      the same for the second echo service (default 8082; 0 = any)\n"
    "  --port-file FILE     write {\"https\":N,\"http\":N,\"echo1\":N,\"echo2\":N} here once\n"
    "                       all listen\n"
    "  --scenario FILE      scenario (JSON); keys it names replace the demo defaults\n"
    "  --journal FILE       append one JSON line per request\n"
    "  --state-dir DIR      folder for the simulator's files (journal.jsonl, ports.json\n"
    "                       unless given otherwise; gateway-state.json, the users and\n"
    "                       certificates, taken back when it starts again on DIR)\n"
    "  --demo-dir DIR       folder of the demo keys (default: the source tree's)\n"
    "  --private-key FILE   envelope private key (default DEMO/gateway-private.pem)\n"
    "  --server-cert FILE   HTTPS certificate (default DEMO/server.pem)\n"
    "  --server-key FILE    its key (default DEMO/server-key.pem)\n"
    "  --idle-close SECONDS close a kept-alive HTTPS connection after this long without a\n"
    "                       request (default 5)\n"
    "  --stop-on-stdin-eof 1  stop when standard input ends (the parent that started us\n"
    "                       has gone), so a crashed test leaves no simulator behind\n";

struct Options {
  std::string host = "127.0.0.1";
  int port = 8443;
  int httpPort = 8080;
  int echoPort1 = 8081;
  int echoPort2 = 8082;
  std::string portFile;
  std::string scenario;
  std::string journal;
  std::string stateDir;
  std::string demoDir = VALO_SIM_DEMO_DIR;
  std::string privateKey;
  std::string serverCert;
  std::string serverKey;
  int idleCloseSeconds = 5;
  bool stopOnStdinEof = false;
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    if (name == "--help" || name == "-h") return false;
    if (i + 1 >= argc) {
      std::cerr << "valo-gateway-sim: " << name << " needs a value\n";
      return false;
    }
    std::string value = argv[++i];
    const std::pair<const char*, std::string*> texts[] = {{"--host", &options.host},
                                                          {"--port-file", &options.portFile},
                                                          {"--scenario", &options.scenario},
                                                          {"--journal", &options.journal},
                                                          {"--state-dir", &options.stateDir},
                                                          {"--demo-dir", &options.demoDir},
                                                          {"--private-key", &options.privateKey},
                                                          {"--server-cert", &options.serverCert},
                                                          {"--server-key", &options.serverKey}};
    bool known = false;
    for (const auto& [option, target] : texts) {
      if (name == option) {
        *target = value;
        known = true;
      }
    }
    const std::pair<const char*, int*> numbers[] = {{"--port", &options.port},
                                                    {"--http-port", &options.httpPort},
                                                    {"--echo-port-1", &options.echoPort1},
                                                    {"--echo-port-2", &options.echoPort2},
                                                    {"--idle-close", &options.idleCloseSeconds}};
    for (const auto& [option, target] : numbers) {
      if (name == option) {
        *target = std::atoi(value.c_str());
        known = true;
      }
    }
    if (name == "--stop-on-stdin-eof") {
      options.stopOnStdinEof = value == "1";
    } else if (!known) {
      std::cerr << "valo-gateway-sim: unknown option " << name << "\n";
      return false;
    }
  }
  auto orDefault = [](std::string& value, const std::string& fallback) {
    if (value.empty()) value = fallback;
  };
  orDefault(options.privateKey, options.demoDir + "/gateway-private.pem");
  orDefault(options.serverCert, options.demoDir + "/server.pem");
  orDefault(options.serverKey, options.demoDir + "/server-key.pem");
  if (!options.stateDir.empty()) {
    orDefault(options.journal, options.stateDir + "/journal.jsonl");
    orDefault(options.portFile, options.stateDir + "/ports.json");
  }
  return true;
}

bool loadScenario(const std::string& path, Json& scenario) {
  scenario = valo::sim::defaultScenario();
  if (path.empty()) return true;
  std::ifstream in(path);
  if (!in) {
    std::cerr << "valo-gateway-sim: cannot read scenario " << path << "\n";
    return false;
  }
  try {
    scenario = valo::sim::mergeScenario(scenario, Json::parse(in));
  } catch (const std::exception& error) {
    std::cerr << "valo-gateway-sim: scenario " << path << ": " << error.what() << "\n";
    return false;
  }
  return scenario.is_object();
}

// One listener of the simulator: its server, the port it asked for and the one it got.
struct Listener {
  const char* name;  // key in the port file
  httplib::Server* server;
  int requestedPort;
  int port = 0;
  std::atomic<bool> done = false;
};

int localPortOf(int socket) {
  sockaddr_storage address{};
  socklen_t size = sizeof address;
  if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0) return -1;
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// Ends the connections the listeners accepted (the descriptors stay the server library's
// to close). A stopping server waits for every connection it serves, and a client may keep
// one open and idle until the idle limit; a stop must not wait for that.
void endAcceptedConnections(const std::vector<Listener*>& listeners) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    const int fd = atoi(entry->d_name);
    if (entry->d_name[0] == '.' || fd == dirfd(fds)) continue;
    sockaddr_storage peer{};
    socklen_t peerSize = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    const int port = localPortOf(fd);
    for (const Listener* listener : listeners) {
      if (listener->port == port) shutdown(fd, SHUT_RDWR);
    }
  }
  closedir(fds);
}

// Written whole under a temporary name and renamed, so a reader never sees half of it.
bool writePortFile(const std::string& path, const std::vector<Listener*>& listeners) {
  Json ports = Json::object();
  for (const Listener* listener : listeners) ports[listener->name] = listener->port;
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << ports.dump() << "\n";
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A port in use is refused: with SO_REUSEPORT (the library's default) a second simulator
// would bind beside the first and the two would split the requests between them.
void refuseSharedPorts(httplib::Server& server) {
  server.set_socket_options([](int socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

int bindServer(httplib::Server& server, const std::string& host, int port) {
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    // Asked for, the usage is the answer: standard output, success.
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::cout << kUsage;
      return 0;
    }
  }
  if (!parseOptions(argc, argv, options)) {
    std::cerr << kUsage;
    return 2;
  }

  valo::sim::SimState state;
  if (!loadScenario(options.scenario, state.scenario)) return 2;
  valo::sim::PrivateKey key = valo::sim::loadPrivateKey(options.privateKey);
  if (!key) {
    std::cerr << "valo-gateway-sim: cannot read private key " << options.privateKey << "\n";
    return 2;
  }
  valo::sim::Journal journal;
  if (!options.journal.empty() && !journal.open(options.journal)) {
    std::cerr << "valo-gateway-sim: cannot open journal " << options.journal << "\n";
    return 2;
  }

  // A client that hangs up (or a connection the fault injection closed) makes the
  // answer's write fail; that must not end the simulator.
  signal(SIGPIPE, SIG_IGN);
  // The listener threads inherit this mask; only the main thread takes the signals.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::SSLServer gateway(options.serverCert.c_str(), options.serverKey.c_str());
  if (!gateway.is_valid()) {
    std::cerr << "valo-gateway-sim: cannot use certificate " << options.serverCert << "\n";
    return 2;
  }
  // A client keeps its connection for all of a session's requests, as long as it uses it.
  gateway.set_keep_alive_max_count(100000);
  gateway.set_keep_alive_timeout(std::max(options.idleCloseSeconds, 1));
  httplib::Server plain;
  httplib::Server echo1;
  httplib::Server echo2;
  Listener gatewayListener{"https", &gateway, options.port};
  Listener plainListener{"http", &plain, options.httpPort};
  Listener echo1Listener{"echo1", &echo1, options.echoPort1};
  Listener echo2Listener{"echo2", &echo2, options.echoPort2};
  const std::vector<Listener*> listeners = {&gatewayListener, &plainListener, &echo1Listener,
                                            &echo2Listener};
  for (Listener* listener : listeners) {
    // Replies go out in more than one write; without this every request waits for a
    // delayed acknowledgement.
    listener->server->set_tcp_nodelay(true);
    refuseSharedPorts(*listener->server);
    listener->port = bindServer(*listener->server, options.host, listener->requestedPort);
    if (listener->port <= 0) {
      std::cerr << "valo-gateway-sim: cannot listen on " << options.host << ":"
                << listener->requestedPort << " (" << listener->name
                << "); is another program using the port?\n";
      return 2;
    }
  }

  const std::string httpsBase =
      "https://" + options.host + ":" + std::to_string(gatewayListener.port);
  const std::string httpBase = "http://" + options.host + ":" + std::to_string(plainListener.port);
  valo::sim::expandPlaceholders(state.scenario, {{"httpsBase", httpsBase},
                                                 {"httpBase", httpBase},
                                                 {"demoUpdateProgram", VALO_SIM_DEMO_UPDATE},
                                                 {"demoDir", VALO_SIM_DEMO_DIR}});
  if (!options.stateDir.empty() && !state.scenario.contains("otpOutbox")) {
    state.scenario["otpOutbox"] = options.stateDir + "/otp-outbox.jsonl";
  }
  if (!options.stateDir.empty()) {
    // A simulator started again on the folder of one that was stopped or killed goes on
    // with the users and certificates it had.
    state.savePath = options.stateDir + "/gateway-state.json";
    if (state.restore()) std::cout << "valo-gateway-sim: restored " << state.savePath << std::endl;
  }
  auto sessions = state.scenario.find("sessions");
  if (sessions != state.scenario.end() && sessions->is_array()) {
    for (const Json& s : *sessions) {
      state.sessions.push_back({s.value("aeskey", ""), s.value("user", "")});
    }
  }

  valo::sim::GatewayService service(state, journal, key.get());
  gateway.Post(R"(/VEZIR/api/([^/]+))",
               [&service](const httplib::Request& request, httplib::Response& response) {
                 service.handle(request, response);
               });
  valo::sim::installTemplateRoute(gateway, state, journal);
  valo::sim::installPlainRoutes(plain, state, journal);
  valo::sim::installEchoRoute(echo1, state, journal, "1");
  valo::sim::installEchoRoute(echo2, state, journal, "2");

  std::vector<std::thread> threads;
  for (Listener* listener : listeners) {
    threads.emplace_back([listener] {
      listener->server->listen_after_bind();
      listener->done = true;
    });
  }
  // Readiness is announced only once every server runs its accept loop: a stop() that
  // comes earlier than that is ignored by the server.
  auto running = [](const Listener* l) { return l->server->is_running() || l->done; };
  while (!std::all_of(listeners.begin(), listeners.end(), running)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!options.portFile.empty() && !writePortFile(options.portFile, listeners)) {
    std::cerr << "valo-gateway-sim: cannot write " << options.portFile << "\n";
  }
  std::cout << "valo-gateway-sim: gateway " << httpsBase << "/VEZIR/api/, files " << httpBase << "/"
            << std::endl;

  if (options.stopOnStdinEof) {
    std::thread([] {
      char buffer[256];
      while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
      }
      kill(getpid(), SIGTERM);
    }).detach();
  }

  int signal = 0;
  sigwait(&stopSignals, &signal);
  state.delays.endAll();
  // A server only honours stop() while its loop runs; repeat until every loop has ended.
  auto ended = [](const Listener* l) { return l->done.load(); };
  while (!std::all_of(listeners.begin(), listeners.end(), ended)) {
    for (Listener* listener : listeners) listener->server->stop();
    endAcceptedConnections(listeners);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& thread : threads) thread.join();
  return 0;
}
