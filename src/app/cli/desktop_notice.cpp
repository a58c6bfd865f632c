/*
 * Shows one desktop notification through the session bus's notification service and, if the
 * service supports actions, waits for the user to choose "open". send finds the bus address,
 * connects while a private context is the thread's default, asks GetCapabilities whether actions
 * exist, subscribes to the service's signals and then calls Notify. onSignal fills a Waiting
 * record that lives on send's stack and quits the loop when this notice is opened or closed;
 * onWaitOver quits it when the wait runs out. Afterwards send unsubscribes, closes the connection
 * and drains the context before returning the outcome.
 */
#include "app/cli/desktop_notice.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace valo::cli {
namespace {

constexpr char kService[] = "org.freedesktop.Notifications";
constexpr char kObjectPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
// Bounds each synchronous call to the service, GetCapabilities and Notify, so a service that does
// not answer holds send for at most five seconds per call.
constexpr int kCallTimeoutMs = 5000;

// Deleters that let unique_ptr release GLib objects with their own unref or free calls, so every
// early return in send releases what it holds.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct GMainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
struct GMainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using ConnectionPtr = std::unique_ptr<GDBusConnection, GObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using VariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Makes `context` the thread's default while it lives, so the connection's signals are
// delivered there and nowhere else.
class ThreadDefaultContext {
 public:
  // The new context is pushed at once: GDBus delivers a subscription's signals in the
  // thread-default context current at subscribe time, so the subscription in send must be made
  // while this object lives.
  ThreadDefaultContext() : context_(g_main_context_new()) {
    g_main_context_push_thread_default(context_.get());
  }
  // The pop in the destructor pairs with the push even on send's early returns; only then does the
  // unique_ptr drop the context.
  ~ThreadDefaultContext() { g_main_context_pop_thread_default(context_.get()); }
  ThreadDefaultContext(const ThreadDefaultContext&) = delete;
  ThreadDefaultContext& operator=(const ThreadDefaultContext&) = delete;
  GMainContext* get() const { return context_.get(); }

 private:
  std::unique_ptr<GMainContext, GMainContextUnref> context_;
};

// The answer to one notice, filled by the signal handler.
struct Waiting {
  // id is the notice id from Notify's reply; idKnown stays false until that reply is read, so no
  // signal counts before then, whatever its id.
  guint32 id = 0;
  bool idKnown = false;
  bool opened = false;
  bool closed = false;
  GMainLoop* loop = nullptr;
};

// Receives every signal of the interface on the object path; only ActionInvoked of type (us) and
// NotificationClosed of type (uu) for the awaited id matter. For example, ActionInvoked(7, "open")
// with id 7 awaited sets opened and ends the loop, while the same signal for id 8 is ignored.
void onSignal(GDBusConnection* /*connection*/, const gchar* /*sender*/, const gchar* /*path*/,
              const gchar* /*interface*/, const gchar* signal, GVariant* parameters,
              gpointer data) {
  auto* waiting = static_cast<Waiting*>(data);
  guint32 id = 0;
  if (std::string_view(signal) == "ActionInvoked" &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    const gchar* action = nullptr;
    // The &s format borrows the string from parameters, which outlives this call, so nothing needs
    // freeing.
    g_variant_get(parameters, "(u&s)", &id, &action);
    if (waiting->idKnown && id == waiting->id &&
        (std::string_view(action) == "open" || std::string_view(action) == "default")) {
      waiting->opened = true;
      g_main_loop_quit(waiting->loop);
    }
  } else if (std::string_view(signal) == "NotificationClosed" &&
             g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    guint32 reason = 0;
    // Any close of this notice ends the wait, whatever reason the service gives.
    g_variant_get(parameters, "(uu)", &id, &reason);
    if (waiting->idKnown && id == waiting->id) {
      waiting->closed = true;
      g_main_loop_quit(waiting->loop);
    }
  }
}

// Ends the wait when the timeout fires; G_SOURCE_REMOVE makes it fire at most once.
gboolean onWaitOver(gpointer data) {
  g_main_loop_quit(static_cast<GMainLoop*>(data));
  return G_SOURCE_REMOVE;
}

// A failed, timed-out or mistyped reply counts as no actions, so send then neither offers the
// action nor waits.
bool supportsActions(GDBusConnection* connection) {
  VariantPtr reply(g_dbus_connection_call_sync(
      connection, kService, kObjectPath, kInterface, "GetCapabilities", nullptr,
      G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  if (!reply) return false;
  GVariantIter* iter = nullptr;
  g_variant_get(reply.get(), "(as)", &iter);
  bool actions = false;
  const gchar* capability = nullptr;
  while (g_variant_iter_next(iter, "&s", &capability)) {
    if (std::string_view(capability) == "actions") actions = true;
  }
  g_variant_iter_free(iter);
  return actions;
}

}  // namespace

// A non-empty DBUS_SESSION_BUS_ADDRESS is taken as given. Otherwise the socket under
// XDG_RUNTIME_DIR is used only if that path exists and is a socket, e.g. /run/user/1000 gives
// "unix:path=/run/user/1000/bus".
std::string sessionBusAddress() {
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
    return address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return std::string();
  const std::string socket = std::string(runtime) + "/bus";
  struct stat info;
  if (::stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::string();
  return "unix:path=" + socket;
}

DBusNoticeSender::DBusNoticeSender(std::chrono::milliseconds waitForAction,
                                   std::function<void()> openWindow)
    : waitForAction_(waitForAction), openWindow_(std::move(openWindow)) {}

NoticeOutcome DBusNoticeSender::send(const DesktopNotice& notice) {
  const std::string address = sessionBusAddress();
  if (address.empty()) return NoticeOutcome::kNoSession;

  ThreadDefaultContext context;
  GError* rawError = nullptr;
  ConnectionPtr connection(g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &rawError));
  // Owning the error frees it; its text is not reported, and a failed connect reads as kNoSession.
  ErrorPtr error(rawError);
  if (!connection) return NoticeOutcome::kNoSession;

  const bool actions = supportsActions(connection.get());
  std::unique_ptr<GMainLoop, GMainLoopUnref> loop(g_main_loop_new(context.get(), FALSE));
  Waiting waiting;
  waiting.loop = loop.get();
  // Subscribed before the notice is sent, so an answer that comes at once is not missed.
  const guint subscription = g_dbus_connection_signal_subscribe(
      connection.get(), nullptr, kInterface, nullptr, kObjectPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, onSignal, &waiting, nullptr);

  // Actions alternate key and label. Both "default" (clicking the notice) and "open" carry the
  // same label, and onSignal treats either as opening.
  GVariantBuilder actionList;
  g_variant_builder_init(&actionList, G_VARIANT_TYPE("as"));
  if (actions) {
    for (const char* key : {"default", "open"}) {
      g_variant_builder_add(&actionList, "s", key);
      g_variant_builder_add(&actionList, "s", notice.openLabel.c_str());
    }
  }
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("valo"));
  g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
  // Notify takes app name, replaces-id 0 for a new notice, icon, summary, body, actions, hints and
  // expire timeout -1, which leaves the timeout to the server.
  VariantPtr reply(g_dbus_connection_call_sync(
      connection.get(), kService, kObjectPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", "VALO 憑證管理程式", 0u, "valo", notice.summary.c_str(),
                    notice.body.c_str(), &actionList, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, nullptr));
  // Without a reply the outcome stays kNotShown: no service on the bus, a refusal or a timeout.
  NoticeOutcome outcome = NoticeOutcome::kNotShown;
  if (reply) {
    outcome = NoticeOutcome::kShown;
    g_variant_get(reply.get(), "(u)", &waiting.id);
    waiting.idKnown = true;
    // A zero wait, or a service without actions, shows the notice and returns kShown at once.
    if (actions && waitForAction_.count() > 0) {
      // Signals reach the handler only while this loop runs, so an answer that came
      // with the reply is still seen.
      GSource* timeout = g_timeout_source_new(static_cast<guint>(waitForAction_.count()));
      // The timeout quits the same loop that onSignal quits, so whichever comes first ends the
      // run.
      g_source_set_callback(timeout, onWaitOver, loop.get(), nullptr);
      g_source_attach(timeout, context.get());
      g_main_loop_run(loop.get());
      // Destroying the source detaches it if it never fired; the unref drops the reference
      // g_timeout_source_new returned.
      g_source_destroy(timeout);
      g_source_unref(timeout);
    }
  }
  // Unsubscribing before close keeps any later signal from touching waiting, which lives on this
  // stack frame.
  g_dbus_connection_signal_unsubscribe(connection.get(), subscription);
  g_dbus_connection_flush_sync(connection.get(), nullptr, nullptr);
  g_dbus_connection_close_sync(connection.get(), nullptr, nullptr);
  // Let the pending dispatches of the closed connection run before the context goes.
  while (g_main_context_iteration(context.get(), FALSE)) {
  }
  // An opened notice overrides kShown; kOpened is returned even when no openWindow_ callback was
  // given.
  if (waiting.opened) {
    if (openWindow_) openWindow_();
    return NoticeOutcome::kOpened;
  }
  return outcome;
}

}  // namespace valo::cli
