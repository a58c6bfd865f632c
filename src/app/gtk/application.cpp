#include "app/gtk/application.h"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/gtk/branding.h"
#include "app/gtk/expiry_reminder.h"
#include "app/gtk/gtk_ui.h"
#include "app/gtk/main_loop_clock.h"
#include "app/gtk/main_thread_ui.h"
#include "app/gtk/main_window.h"
#include "app/gtk/web_host.h"
#include "app/gtk/window_start.h"
#include "app/reminder_offer.h"
#include "app/script_bridge.h"
#include "app/startup_check.h"
#include "core/result_codes.h"
#include "platform/linux/linux_platform.h"
#include "platform/state_root.h"
#include "session/context.h"

namespace valo::gtk {

namespace {

constexpr char kUsage[] = R"(Usage: valo [OPTION...]

The certificate client's window: log in to the brokerage's certificate gateway; apply for,
renew and download your certificate; keep it in a PFX file or the certificate store; and
hand it to your browsers. Without a display, use valo-cli.

  --help        Show this text and exit.
  --version     Show the client version and exit.
  --automation  Let a WebDriver client drive the window (for tests).

GTK's own options (such as --display) are accepted too.

Exit status: 0 when the window was closed, 1 when there is no display or the gateway could
not confirm this client version, 2 for a wrong command line, 3 when the gateway no longer
accepts this client version (the update, if one could be installed, has been started).
)";

constexpr int kExitClosed = 0;
constexpr int kExitVersionCheckFailed = 1;
constexpr int kExitNoDisplay = 1;
constexpr int kExitUsage = 2;
constexpr int kExitOutdated = 3;

int exitStatusOf(int versionCheck) {
  if (versionCheck == code::kSuccess) return kExitClosed;
  return versionCheck == kClientVersionOutdated ? kExitOutdated : kExitVersionCheckFailed;
}

// Refuses a state root that others can write (with the reason shown), and removes what
// killed runs left in its tmp folder when no other VALO works there now.
bool claimStateRoot(platform::LinuxPlatform& platform, platform::Ui& ui) {
  const std::string stateRoot = platform.environment().stateRoot();
  std::vector<std::string> folders = platform::stateRootFolders(stateRoot);
  folders.push_back(platform.environment().get("USERPROFILE") + "/NOSK");
  if (std::optional<std::string> problem = platform::unsafeFolderProblem(folders)) {
    std::fprintf(stderr, "valo: %s\n", problem->c_str());
    ui.messageBox(*problem);
    return false;
  }
  if (std::optional<platform::StateRootLock> lock =
          platform::StateRootLock::acquire(stateRoot, std::chrono::milliseconds(0))) {
    platform::removeStaleTempFiles(stateRoot);
  }
  return true;
}

}  // namespace

int CVALOApp::run(int argc, char** argv) {
  // Answered before GTK starts, so they work without a display.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return kExitClosed;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("%s\n", kClientVersion);
      return kExitClosed;
    }
  }

  g_set_prgname("valo");
  // Without a display GTK would only warn and leave; say what is missing instead.
  if (!gtk_init_check(&argc, &argv)) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool named =
        (display != nullptr && *display != '\0') || (wayland != nullptr && *wayland != '\0');
    std::fprintf(stderr,
                 named ? "valo: cannot open the display; without a display, use valo-cli.\n"
                       : "valo: no display (DISPLAY and WAYLAND_DISPLAY are not set); without a "
                         "display, use valo-cli.\n");
    return kExitNoDisplay;
  }
  g_set_application_name(kDisplayName);
  // GTK has taken its own options out; only ours may remain.
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) {
      automation = true;
    } else {
      std::fprintf(stderr, "valo: unknown argument %s\nTry 'valo --help'.\n", argv[i]);
      return kExitUsage;
    }
  }

  platform::LinuxPlatform platform;
  WebHost web(automation);
  MainLoopClock pauses;
  GtkUi gtkUi(web, pauses);
  // The version check talks to the gateway beside the loading page; whatever it shows
  // still appears on the GTK thread.
  MainThreadUi ui(gtkUi);
  if (!claimStateRoot(platform, ui)) return kExitVersionCheckFailed;
  Context context(platform.services(ui), programGatewayEndpoint(platform.environment()));

  CVALODlg window(web, ui);
  ScriptBridge bridge(context, [&window] { window.requestClose(); });
  ExpiryReminder reminder(window, context.platform);
  window.setDispatcher(
      [&bridge, &reminder](std::string_view method, const std::vector<std::string>& args) {
        std::optional<BridgeReply> reply = bridge.call(method, args);
        if (reply && isSuccessfulIssue(method, reply->text)) reminder.offerAfterPageScript();
        return reply;
      });
  gtkUi.setMainWindow(window.window());
  const int versionCheck = loadPageBesideVersionCheck(context, window);

  // Local and quick: the own store and the PFX copies, before anyone logs in.
  if (!window.closeRequested()) reminder.showInfoBarIfDue();
  window.run();
  gtkUi.setMainWindow(nullptr);
  return exitStatusOf(versionCheck);
}

}  // namespace valo::gtk
