// Start-up time and memory of the desktop window.
//
// Each run starts a fresh program that builds the window exactly as `valo` does and
// reports when the main page's load event has fired; this program times that from the
// moment it started the process, lets the page settle for a second, and adds up the
// proportional memory (PSS) of the program and every process it started (WebKit's web
// and network processes). Run it on a display (bench/window/run uses Xvfb).
//
//   bench_window [--runs N] [--beside PROGRAM] [--check-delay MS]
//
// With --beside, PROGRAM (bench/window/minimal_window) is measured the same way in the
// same run, the two taking turns.
//
// With --check-delay, it also starts the gateway simulator answering the version check MS
// milliseconds late, and measures, in the same turns: the window's whole start as `valo`
// makes it (page loading beside the check) to the moment the window appears with its page
// usable, and the version check alone (a fresh client each time, as at a start).
#include <fcntl.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/gtk/gtk_ui.h"
#include "app/gtk/main_loop_clock.h"
#include "app/gtk/main_thread_ui.h"
#include "app/gtk/main_window.h"
#include "app/gtk/web_host.h"
#include "app/gtk/window_start.h"
#include "app/script_bridge.h"
#include "app/startup_check.h"
#include "load_report.h"
#include "platform/linux/linux_platform.h"
#include "platform/scripted_ui.h"
#include "session/context.h"
#include "support/gateway_sim_process.h"

namespace {

// --- the measured program ---------------------------------------------------------------

// The page's calls go to `bridge`, as in valo.
void dispatchTo(valo::gtk::CVALODlg& window, valo::ScriptBridge& bridge) {
  window.setDispatcher([&bridge](std::string_view method, const std::vector<std::string>& args) {
    return bridge.call(method, args);
  });
}

int runWindow(int argc, char** argv, int reportFd) {
  gtk_init(&argc, &argv);
  valo::platform::LinuxPlatform platform;
  valo::gtk::WebHost web(false);
  valo::gtk::GtkUi ui(web, platform.clock());
  valo::Context context(platform.services(ui),
                        valo::programGatewayEndpoint(platform.environment()));
  valo::gtk::CVALODlg window(web, ui);
  valo::ScriptBridge bridge(context, [&window] { window.requestClose(); });
  dispatchTo(window, bridge);
  ui.setMainWindow(window.window());
  valo::bench::reportLoadTo(window.view(), reportFd);
  window.loadPage();
  window.run();
  ui.setMainWindow(nullptr);
  return 0;
}

gboolean reportShown(GtkWidget*, GdkEvent*, gpointer fd) {
  const int reportFd = GPOINTER_TO_INT(fd);
  const char line[] = "shown\n";
  (void)!write(reportFd, line, sizeof line - 1);
  close(reportFd);
  return FALSE;
}

// The window started as `valo` starts it; reports when it appears, which it does once the
// check has passed and the page has loaded.
int runCheckedWindow(int argc, char** argv, int reportFd) {
  gtk_init(&argc, &argv);
  valo::platform::LinuxPlatform platform;
  valo::gtk::WebHost web(false);
  valo::gtk::MainLoopClock pauses;
  valo::gtk::GtkUi gtkUi(web, pauses);
  valo::gtk::MainThreadUi ui(gtkUi);
  valo::Context context(platform.services(ui),
                        valo::programGatewayEndpoint(platform.environment()));
  valo::gtk::CVALODlg window(web, ui);
  valo::ScriptBridge bridge(context, [&window] { window.requestClose(); });
  dispatchTo(window, bridge);
  gtkUi.setMainWindow(window.window());
  g_signal_connect(window.window(), "map-event", G_CALLBACK(reportShown),
                   GINT_TO_POINTER(reportFd));
  if (valo::gtk::loadPageBesideVersionCheck(context, window) != 0) return 1;
  window.run();
  gtkUi.setMainWindow(nullptr);
  return 0;
}

// The version check alone, as a start makes it: a new client, so a new connection.
bool timeCheck(double& ms) {
  valo::platform::LinuxPlatform platform;
  valo::platform::ScriptedUi ui;
  valo::Context context(platform.services(ui),
                        valo::programGatewayEndpoint(platform.environment()));
  std::string message;
  const auto started = std::chrono::steady_clock::now();
  const int result = valo::checkClientVersion(context, message);
  ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return result == 0;
}

// --- the measurement --------------------------------------------------------------------

pid_t parentOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(line.substr(close + 2));
  char state = 0;
  pid_t parent = 0;
  rest >> state >> parent;
  return parent;
}

std::vector<pid_t> processTree(pid_t root) {
  std::vector<pid_t> all;
  DIR* proc = opendir("/proc");
  while (dirent* entry = proc != nullptr ? readdir(proc) : nullptr) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (end != entry->d_name && *end == '\0') all.push_back(static_cast<pid_t>(pid));
  }
  if (proc != nullptr) closedir(proc);
  std::vector<pid_t> tree = {root};
  for (size_t i = 0; i < tree.size(); ++i) {
    for (pid_t pid : all) {
      if (parentOf(pid) == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

long pssKiB(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string key;
  long value = 0;
  while (rollup >> key) {
    if (key == "Pss:") {
      rollup >> value;
      return value;
    }
    rollup.ignore(1 << 20, '\n');
  }
  return 0;
}

std::string commandOf(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

struct Run {
  double startMs = 0;
  long pssKiB = 0;
  std::string breakdown;
};

bool measure(const char* self, const char* mode, Run& run) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const auto started = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    setpgid(0, 0);
    const std::string fd = std::to_string(fds[1]);
    execl(self, self, mode, fd.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (child < 0) return false;
  pollfd loaded{fds[0], POLLIN, 0};
  char buffer[16];
  const bool ok = poll(&loaded, 1, 20000) > 0 && read(fds[0], buffer, sizeof buffer) > 0;
  run.startMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  close(fds[0]);
  if (ok) {
    usleep(1000 * 1000);  // let the processes settle
    for (pid_t pid : processTree(child)) {
      const long kib = pssKiB(pid);
      run.pssKiB += kib;
      run.breakdown += " " + commandOf(pid) + "=" + std::to_string(kib / 1024) + "M";
    }
  }
  kill(-child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  kill(-child, SIGKILL);
  return ok;
}

struct Series {
  const char* name;
  std::string program;
  std::vector<double> starts;
  std::vector<double> memory;
  const char* mode = "--window";  // what the program is asked to show, when it is this one
  const char* until = "start to load event";
};

double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--window") == 0) {
    const int reportFd = std::atoi(argv[2]);
    int gtkArgc = 1;
    return runWindow(gtkArgc, argv, reportFd);
  }
  if (argc >= 3 && std::strcmp(argv[1], "--checked-window") == 0) {
    const int reportFd = std::atoi(argv[2]);
    int gtkArgc = 1;
    return runCheckedWindow(gtkArgc, argv, reportFd);
  }
  int runs = 10;
  // Started by its own name, so that its processes are named after it.
  char self[4096] = "";
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  self[length] = '\0';
  std::vector<Series> series = {{"valo", self, {}, {}}};
  int checkDelayMs = -1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--beside") == 0) series.push_back({"minimal", argv[i + 1], {}, {}});
    if (std::strcmp(argv[i], "--check-delay") == 0) checkDelayMs = std::atoi(argv[i + 1]);
  }
  std::unique_ptr<valo::test::GatewaySimProcess> sim;
  std::unique_ptr<valo::test::ProgramsUseSimulator> programsUseSim;
  std::vector<double> checks;
  if (checkDelayMs >= 0) {
    sim = std::make_unique<valo::test::GatewaySimProcess>(
        R"({"faults": {"checkVersion": {"delayMs": )" + std::to_string(checkDelayMs) + "}}}");
    if (!sim->ready()) {
      std::fprintf(stderr, "the simulator did not start: %s\n", sim->error().c_str());
      return 1;
    }
    programsUseSim = std::make_unique<valo::test::ProgramsUseSimulator>(*sim);
    series.push_back({"checked", self, {}, {}, "--checked-window", "start to usable page"});
  }

  // The programs take turns, the first one alternating, so that load from elsewhere and
  // whatever one start leaves warm for the next fall on both alike.
  for (int i = 0; i < runs; ++i) {
    for (size_t k = 0; k < series.size(); ++k) {
      Series& s = series[(k + static_cast<size_t>(i)) % series.size()];
      Run run;
      if (!measure(s.program.c_str(), s.mode, run)) {
        std::fprintf(stderr, "%s run %d: the page did not load within 20 s\n", s.name, i + 1);
        return 1;
      }
      std::printf("%-8s run %2d: %s %6.1f ms, PSS %6.1f MiB (%s )\n", s.name, i + 1, s.until,
                  run.startMs, run.pssKiB / 1024.0, run.breakdown.c_str());
      s.starts.push_back(run.startMs);
      s.memory.push_back(static_cast<double>(run.pssKiB));
    }
    if (sim) {
      double ms = 0;
      if (!timeCheck(ms)) {
        std::fprintf(stderr, "check run %d: the version check failed\n", i + 1);
        return 1;
      }
      std::printf("check    run %2d: version check %6.1f ms\n", i + 1, ms);
      checks.push_back(ms);
    }
  }
  for (const Series& s : series) {
    std::printf("median %s of %d runs: %s %.1f ms, PSS %.1f MiB\n", s.name, runs, s.until,
                medianOf(s.starts), medianOf(s.memory) / 1024.0);
  }
  if (!checks.empty()) {
    std::printf("median check of %d runs: version check %.1f ms, answered %d ms late\n", runs,
                medianOf(checks), checkDelayMs);
  }
  return 0;
}
