/*
 * Wraps a widget in an overlay whose top layer is a drawing area that can paint a still picture of
 * that widget. hold() renders the widget into an image surface and shows the drawing area, which
 * the draw handler fills with that surface. release() hides the area and drops the surface. The
 * area passes input through, so only what is seen changes.
 */
#include "app/gtk/held_frame.h"

namespace valo::gtk {

HeldFrame::HeldFrame(GtkWidget* widget)
    : source_(widget),
      overlay_(gtk_overlay_new()),
      picture_(GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()))) {
  GtkWidget* picture = picture_.get();
  gtk_container_add(GTK_CONTAINER(overlay_), source_);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), picture);
  // Clicks and keys keep going to the widget, which decides what to do with them.
  gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay_), picture, TRUE);
  // Keeps a show_all on a parent from revealing the picture before anything is held.
  gtk_widget_set_no_show_all(picture, TRUE);
  g_signal_connect(picture, "draw", G_CALLBACK(&HeldFrame::onDraw), this);
  gtk_widget_show(overlay_);
}

// The handler is removed here because the picture_ reference can keep the drawing area alive after
// this object is gone.
HeldFrame::~HeldFrame() { g_signal_handlers_disconnect_by_data(picture_.get(), this); }

void HeldFrame::hold() {
  if (!gtk_widget_is_drawable(source_)) return;
  const int width = gtk_widget_get_allocated_width(source_);
  const int height = gtk_widget_get_allocated_height(source_);
  // An unallocated widget has nothing to capture; the picture stays as it was and any earlier
  // frame is kept.
  if (width <= 0 || height <= 0) return;
  // At the screen's own resolution, so that the held frame is as sharp as the page.
  const int scale = gtk_widget_get_scale_factor(source_);
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> frame(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale));
  if (cairo_surface_status(frame.get()) != CAIRO_STATUS_SUCCESS) return;
  cairo_surface_set_device_scale(frame.get(), scale, scale);
  cairo_t* cr = cairo_create(frame.get());
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  // If the context failed, the new surface is discarded and any previous frame stays.
  if (drawn) gtk_widget_draw(source_, cr);
  cairo_destroy(cr);
  if (!drawn) return;
  cairo_surface_flush(frame.get());
  frame_ = std::move(frame);
  gtk_widget_show(picture_.get());
  gtk_widget_queue_draw(picture_.get());
}

void HeldFrame::release() {
  gtk_widget_hide(picture_.get());
  frame_.reset();
}

gboolean HeldFrame::onDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* held = static_cast<HeldFrame*>(self);
  // With no frame the handler returns FALSE and paints nothing, leaving the live widget visible.
  if (held->frame_ == nullptr) return FALSE;
  cairo_set_source_surface(cr, held->frame_.get(), 0, 0);
  cairo_paint(cr);
  return TRUE;
}

}  // namespace valo::gtk
