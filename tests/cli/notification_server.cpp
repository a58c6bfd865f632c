/*
 * A test notification service on a private session bus. The constructor spawns dbus-daemon, reads
 * the bus address it prints through a pipe, then starts a thread in serve() and blocks until
 * serve() reports ready. serve() connects on its own GMainContext, registers the notifications
 * object and requests its bus name, then publishes ok_, error_ and loop_ under mutex_ and runs the
 * loop. onMethodCall runs on that thread, appending each Notify to notices_ under the same mutex
 * and emitting signals as the chosen Answer tells. The destructor quits the loop from inside it,
 * joins the thread and stops the daemon.
 */
#include "cli/notification_server.h"

#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace valo::test {
namespace {

// Introspection data for the one interface serve() registers; onMethodCall answers the four
// methods named here and refuses any other.
constexpr char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
</node>)";

// Every Notify is answered with this same id, and the signals emitted afterwards name it too.
constexpr guint32 kNoticeId = 42;

// Handed to the registered object as user data; it lives on serve()'s stack, and the connection is
// closed before serve() returns.
struct CallContext {
  NotificationServer::Answer answer;
  std::mutex* mutex;
  std::vector<NotificationServer::Notice>* notices;
};

// A null destination broadcasts the signal from the service's object path and interface; the
// floating parameters are consumed by the call.
void emit(GDBusConnection* connection, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/Notifications",
                                "org.freedesktop.Notifications", signal, parameters, nullptr);
}

void onMethodCall(GDBusConnection* connection, const gchar* /*sender*/, const gchar* /*path*/,
                  const gchar* /*interface*/, const gchar* method, GVariant* parameters,
                  GDBusMethodInvocation* invocation, gpointer data) {
  // The CallContext that serve() gave when it registered the object.
  auto* context = static_cast<CallContext*>(data);
  const std::string name = method;
  if (name == "GetCapabilities") {
    // The "^as" format needs a null-terminated array of strings.
    const gchar* caps[] = {"actions", "body", nullptr};
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(^as)", const_cast<gchar**>(caps)));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(ssss)", "test", "valo", "1", "1.2"));
  } else if (name == "CloseNotification") {
    // Nothing is recorded or removed; the call is only acknowledged.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "Notify") {
    NotificationServer::Notice notice;
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    GVariantIter* actions = nullptr;
    GVariant* hints = nullptr;
    gint32 timeout = 0;
    // The "&s" strings are borrowed from parameters and are copied into the Notice's std::string
    // fields below; "as" yields an iterator that must be freed and "@a{sv}" a reference that must
    // be released.
    g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    notice.appName = app;
    notice.summary = summary;
    notice.body = body;
    const gchar* action = nullptr;
    while (g_variant_iter_next(actions, "&s", &action)) notice.actions.push_back(action);
    g_variant_iter_free(actions);
    const gchar* entry = nullptr;
    // desktopEntry stays empty when the hint is absent or is not a string.
    if (g_variant_lookup(hints, "desktop-entry", "&s", &entry)) notice.desktopEntry = entry;
    g_variant_unref(hints);
    {
      // notices() reads the list from the test's thread while this handler runs on the server
      // thread.
      std::lock_guard<std::mutex> lock(*context->mutex);
      context->notices->push_back(notice);
    }
    // The reply goes out before any signal, so the caller has the id before it sees an answer
    // naming it.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", kNoticeId));
    // Answered right after the reply, as a user who clicks at once.
    if (context->answer == NotificationServer::Answer::kChooseDefault) {
      // kChooseDefault sends the default action and then a close, while kNothing sends no signal
      // at all.
      emit(connection, "ActionInvoked", g_variant_new("(us)", kNoticeId, "default"));
      emit(connection, "NotificationClosed", g_variant_new("(uu)", kNoticeId, 2u));
    } else if (context->answer == NotificationServer::Answer::kClose) {
      emit(connection, "NotificationClosed", g_variant_new("(uu)", kNoticeId, 2u));
    }
  } else {
    // Any method outside the four handled ones gets a D-Bus UnknownMethod error.
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "unknown method");
  }
}

}  // namespace

// On every early return, error_ is set, ok_ stays false and no thread is started, so the
// destructor neither joins nor quits a loop.
NotificationServer::NotificationServer(Answer answer) : answer_(answer) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // In the child, standard output becomes the pipe's write end, and the read end is closed there.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  // --print-address=1 writes the bus address to standard output, which is the pipe; --nofork keeps
  // the daemon as the spawned child, so daemon_ is the pid that the destructor signals.
  const char* argv[] = {"dbus-daemon", "--session",         "--nofork",
                        "--nopidfile", "--print-address=1", nullptr};
  const int spawned =
      ::posix_spawnp(&daemon_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    // The pid is marked unset so that the destructor neither kills nor waits on it.
    daemon_ = -1;
    ::close(pipeFds[0]);
    error_ = "dbus-daemon could not be started (package dbus)";
    return;
  }
  // Reads one byte at a time up to the first newline, so only the address line is kept. The parent
  // closed its write end above, so read returns end-of-file if the daemon exits without printing a
  // line.
  char c;
  while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') address_ += c;
  ::close(pipeFds[0]);
  if (address_.empty()) {
    error_ = "dbus-daemon printed no address";
    return;
  }
  thread_ = std::thread([this] { serve(); });
  std::unique_lock<std::mutex> lock(mutex_);
  // serve() sets ready_ under mutex_ on success and on failure alike, so ok_, error_ and loop_ are
  // final once the constructor returns.
  readyChanged_.wait(lock, [this] { return ready_; });
}

void NotificationServer::serve() {
  // A fresh context pushed as this thread's default makes the connection and its method calls
  // dispatch on this thread's loop rather than on the global default context.
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  CallContext callContext{answer_, &mutex_, &notices_};
  GError* error = nullptr;
  // Authenticates as a client and registers with the message bus at the daemon's address; on
  // failure connection is null and error says why.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error);
  bool registered = false;
  if (connection != nullptr) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    // Only the method-call handler is set; the service has no properties to get or set.
    static const GDBusInterfaceVTable vtable = {onMethodCall, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(
        connection, "/org/freedesktop/Notifications", node->interfaces[0], &vtable, &callContext,
        nullptr, nullptr);
    g_dbus_node_info_unref(node);
    // Asks the bus for the well-known name, waiting at most 5000 ms for the reply.
    GVariant* reply = g_dbus_connection_call_sync(
        connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.Notifications", 4u),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    // The value inside the reply is not inspected; any reply together with a nonzero registration
    // id counts as registered.
    registered = object != 0 && reply != nullptr;
    if (reply != nullptr) g_variant_unref(reply);
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ok_ = registered;
    // The GError message is copied into error_ before the error is freed below.
    if (!registered) error_ = error != nullptr ? error->message : "the service could not register";
    loop_ = loop;
    ready_ = true;
  }
  readyChanged_.notify_all();
  if (error != nullptr) g_error_free(error);
  // The loop runs only when registration succeeded; otherwise the thread cleans up and ends at
  // once, and the destructor sends no quit.
  if (registered) g_main_loop_run(loop);
  if (connection != nullptr) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
  }
  // Dispatches whatever is still pending on the context, without blocking, until nothing is left,
  // before the loop and context are released.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_loop_unref(loop);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

// Returns a copy taken under the lock, so the test can read while the handler appends.
std::vector<NotificationServer::Notice> NotificationServer::notices() {
  std::lock_guard<std::mutex> lock(mutex_);
  return notices_;
}

NotificationServer::~NotificationServer() {
  if (thread_.joinable()) {
    // Quit from inside the loop: a quit before it runs would be forgotten by the run.
    if (ok_) {
      GSource* source = g_idle_source_new();
      g_source_set_callback(
          source,
          [](gpointer loop) {
            g_main_loop_quit(static_cast<GMainLoop*>(loop));
            return gboolean{G_SOURCE_REMOVE};
          },
          loop_, nullptr);
      // Attached to the loop's own context, the callback runs on the server thread inside the
      // running loop.
      g_source_attach(source, g_main_loop_get_context(loop_));
      g_source_unref(source);
    }
    thread_.join();
  }
  // daemon_ is positive only after a successful spawn; SIGTERM is followed by waitpid, so the
  // daemon is reaped before the object goes away.
  if (daemon_ > 0) {
    ::kill(daemon_, SIGTERM);
    int status = 0;
    ::waitpid(daemon_, &status, 0);
  }
}

}  // namespace valo::test
