// The smallest WebKitGTK window that shows the program's main page the way the program
// does: the same compiled-in page served on the same res:// scheme from an ephemeral web
// context, the same cache model and view settings, the same view size. No bridge, no
// title bar, no dialogs, no program state: what is left is the cost of WebKit itself, the
// yardstick bench_window holds the program's window against.
//
//   minimal_window --window FD   writes "loaded" to FD when the page's load event fired
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "load_report.h"

extern "C" void valo_res_register_resource(void);

namespace {

void serve(WebKitURISchemeRequest* request, gpointer) {
  const std::string path = std::string("/valo/res") + webkit_uri_scheme_request_get_path(request);
  GBytes* data = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (data == nullptr) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such resource");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* type = g_str_has_suffix(path.c_str(), ".html")  ? "text/html"
                     : g_str_has_suffix(path.c_str(), ".css") ? "text/css"
                     : g_str_has_suffix(path.c_str(), ".js")  ? "text/javascript"
                     : g_str_has_suffix(path.c_str(), ".png") ? "image/png"
                                                              : "application/octet-stream";
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(data)));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(data);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strcmp(argv[1], "--window") != 0) {
    std::fprintf(stderr, "usage: minimal_window --window FD\n");
    return 2;
  }
  const int reportFd = std::atoi(argv[2]);
  int gtkArgc = 1;
  gtk_init(&gtkArgc, &argv);
  valo_res_register_resource();

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(context, "res", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(
      webkit_web_context_get_security_manager(context), "res");
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "default-charset", "utf-8", "enable-developer-extras", FALSE,
      "enable-write-console-messages-to-stdout", FALSE, "hardware-acceleration-policy",
      WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER, "enable-back-forward-navigation-gestures", FALSE,
      nullptr);
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, nullptr));
  g_object_unref(settings);
  gtk_widget_set_size_request(view, 640, 535);
  valo::bench::reportLoadTo(WEBKIT_WEB_VIEW(view), reportFd);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "res://valo/main.html");
  gtk_widget_show_all(window);
  gtk_main();
  g_object_unref(context);
  return 0;
}
