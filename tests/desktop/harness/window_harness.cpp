// A test program: the desktop window built exactly as `valo` builds it, with a few bridge
// methods answered here so that tests can make the page's calls do what they need:
//
//   qrySvrCertInfo(text)  replies `text` unchanged
//   replaceCert(text)     shows `text` in an OK/Cancel message box; replies "OK" or "CANCEL"
//                         (for "twice:<text>", the answer to the second of two such boxes;
//                         after "blank:", the page's view paints red while the boxes show;
//                         after "progress:", the progress window "憑證更新" stands under
//                         the boxes until they are answered)
//   crtNewCert(text)      runs the agreement dialog; replies "OK" or "CANCEL"
//   dlCert(ms)            keeps the program busy for `ms` milliseconds; replies "done"
//   getFnStatus(text)     throws, as a broken operation would
//   doLogout(text)        replies the number `text`
//
// Every other call goes to the real bridge. Run with --automation. When VALO_HARNESS_LOG
// names a file, every call that returns is noted there ("method -> reply"), so a test
// can tell that a call completed even when the window closed right after it.
#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/gtk/gtk_ui.h"
#include "app/gtk/main_loop_clock.h"
#include "app/gtk/main_window.h"
#include "app/gtk/web_host.h"
#include "app/script_bridge.h"
#include "platform/linux/linux_platform.h"
#include "session/context.h"

namespace {

using valo::BridgeReply;
using valo::BridgeReturn;

BridgeReply text(std::string value) {
  return BridgeReply{BridgeReturn::kText, std::move(value), 0};
}

// Strips `prefix` from the front of `text`; whether it was there.
bool takePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// While it lives, the page's view paints solid red, as a view that lost its frame and
// waits for a new one from the page's process would paint nothing of the page: whatever
// the live view shows during a call, the window must keep showing the page.
class LostFrame {
 public:
  explicit LostFrame(GtkWidget* view) : view_(view) {
    if (view_ == nullptr) return;
    handler_ = g_signal_connect_after(view_, "draw", G_CALLBACK(&LostFrame::paint), nullptr);
    gtk_widget_queue_draw(view_);
  }
  ~LostFrame() {
    if (view_ == nullptr) return;
    g_signal_handler_disconnect(view_, handler_);
    gtk_widget_queue_draw(view_);
  }
  LostFrame(const LostFrame&) = delete;
  LostFrame& operator=(const LostFrame&) = delete;

 private:
  static gboolean paint(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 1.0, 0.0, 0.0);
    cairo_paint(cr);
    return FALSE;
  }

  GtkWidget* view_;
  gulong handler_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
  }
  valo::platform::LinuxPlatform platform;
  valo::gtk::WebHost web(automation);
  valo::gtk::MainLoopClock pauses;
  valo::gtk::GtkUi ui(web, pauses);
  valo::Context context(platform.services(ui),
                        valo::programGatewayEndpoint(platform.environment()));
  valo::gtk::CVALODlg window(web, ui);
  valo::ScriptBridge bridge(context, [&window] { window.requestClose(); });
  auto answer = [&](std::string_view method,
                    const std::vector<std::string>& args) -> std::optional<BridgeReply> {
    const std::string arg = args.empty() ? std::string() : args[0];
    if (method == "qrySvrCertInfo") return text(arg);
    if (method == "replaceCert") {
      std::string_view shown = arg;
      const bool blank = takePrefix(shown, "blank:");
      const bool progress = takePrefix(shown, "progress:");
      const bool twice = takePrefix(shown, "twice:");
      const std::string message(shown);
      LostFrame lost(blank ? GTK_WIDGET(window.view()) : nullptr);
      if (progress) ui.showProgress("憑證更新", "", 1, 2, "寫入憑證");
      if (twice) ui.messageBox(message, valo::platform::MessageButtons::kOkCancel, "");
      const auto pressed = ui.messageBox(message, valo::platform::MessageButtons::kOkCancel, "");
      if (progress) ui.showProgress("", "", -1, 2, "完成");
      return text(pressed == valo::platform::MessageResult::kOk ? "OK" : "CANCEL");
    }
    if (method == "crtNewCert") return text(ui.runAgreement() ? "OK" : "CANCEL");
    if (method == "dlCert") {
      g_usleep(static_cast<gulong>(std::stoul(arg)) * 1000);
      return text("done");
    }
    if (method == "getFnStatus") throw std::runtime_error("broken operation");
    if (method == "doLogout") {
      return BridgeReply{BridgeReturn::kShort, {}, static_cast<int16_t>(std::stoi(arg))};
    }
    return bridge.call(method, args);
  };
  const char* logPath = std::getenv("VALO_HARNESS_LOG");
  window.setDispatcher([&](std::string_view method, const std::vector<std::string>& args) {
    std::optional<BridgeReply> reply = answer(method, args);
    if (logPath != nullptr) {
      std::ofstream log(logPath, std::ios::app);
      log << method << " -> " << (reply ? reply->text : "(failed)") << "\n";
    }
    return reply;
  });
  ui.setMainWindow(window.window());
  window.loadPage();
  window.run();
  ui.setMainWindow(nullptr);
  return 0;
}
