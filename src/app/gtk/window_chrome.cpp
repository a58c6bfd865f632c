/*
 * Gives the program's windows a uniform frame and draws a window at once. installTitleBar and
 * setTitle keep the header bar's caption and the window's own title in step. programIcon feeds
 * setProgramIcon and setUpModalDialog. repaintNow runs the main loop itself until a draw signal
 * shows the window has painted.
 */
#include "app/gtk/window_chrome.h"

#include <chrono>

#include "app/gtk/gtk_ptr.h"
#include "app/gtk/web_host.h"

namespace valo::gtk {

GtkWidget* installTitleBar(GtkWindow* window, const char* title, bool closeButton) {
  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), closeButton ? TRUE : FALSE);
  // Only the close button: these windows are never minimised or maximised.
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), ":close");
  gtk_widget_show(bar);
  gtk_window_set_titlebar(window, bar);
  // The window's own title is set too, so window lists show the caption.
  gtk_window_set_title(window, title);
  return bar;
}

void setTitle(GtkWindow* window, const char* title) {
  gtk_window_set_title(window, title);
  GtkWidget* bar = gtk_window_get_titlebar(window);
  // A window without a header bar gets only its own title.
  if (bar != nullptr && GTK_IS_HEADER_BAR(bar)) {
    gtk_header_bar_set_title(GTK_HEADER_BAR(bar), title);
  }
}

GdkPixbuf* programIcon(int size) {
  // A missing or unreadable resource gives null; the icon keeps its aspect ratio.
  GdkPixbuf* icon =
      gdk_pixbuf_new_from_resource_at_scale(WebHost::kIconResource, size, size, TRUE, nullptr);
  return icon;
}

void setProgramIcon(GtkWindow* window) {
  // The wrapper drops this function's reference once the window has taken the icon.
  GObjectPtr<GdkPixbuf> icon(programIcon(128));
  if (icon) gtk_window_set_icon(window, icon.get());
}

namespace {

gboolean markDrawn(GtkWidget*, cairo_t*, gpointer drawn) {
  *static_cast<bool*>(drawn) = true;
  // FALSE lets the remaining draw handlers run; connected after, it fires once the window's own
  // drawing is done.
  return FALSE;
}

}  // namespace

void repaintNow(GtkWidget* window) {
  if (!gtk_widget_get_visible(window)) return;
  bool drawn = false;
  const gulong handler = g_signal_connect_after(window, "draw", G_CALLBACK(markDrawn), &drawn);
  gtk_widget_queue_draw(window);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (!drawn && std::chrono::steady_clock::now() < deadline) {
    // Non-blocking, so a queued draw cannot hang the wait; when nothing is pending it sleeps 1 ms
    // rather than spin.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  // The handler holds the address of the local `drawn`, so it must go before returning.
  g_signal_handler_disconnect(window, handler);
  gdk_display_flush(gtk_widget_get_display(window));
}

void setUpModalDialog(GtkWindow* window, const char* title, GtkWindow* parent) {
  installTitleBar(window, title, /*closeButton=*/true);
  setProgramIcon(window);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  gtk_window_set_transient_for(window, parent);
  gtk_window_set_position(window,
                          parent != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
}

}  // namespace valo::gtk
