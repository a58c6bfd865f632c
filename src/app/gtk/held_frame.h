#ifndef VALO_APP_GTK_HELD_FRAME_H_
#define VALO_APP_GTK_HELD_FRAME_H_

#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>

#include "app/gtk/gtk_ptr.h"

namespace valo::gtk {

// Keeps a widget looking as it last did while it cannot paint itself.
//
// During a bridge call the page's process waits on the call, so the page cannot render:
// whatever the call shows over the window (a message box, a save dialog, the progress
// window) would otherwise uncover a blank view. hold() draws the widget's current frame
// and shows it above the widget until release(); input still goes to the widget below.
class HeldFrame {
 public:
  // Wraps `widget` (a floating or owned reference) in an overlay; add widget() where
  // `widget` would have gone.
  explicit HeldFrame(GtkWidget* widget);
  ~HeldFrame();
  HeldFrame(const HeldFrame&) = delete;
  HeldFrame& operator=(const HeldFrame&) = delete;

  GtkWidget* widget() const { return overlay_; }

  // Shows the frame the widget shows now, in its place. A widget that is not drawn yet
  // holds nothing.
  void hold();
  // Shows the live widget again.
  void release();
  bool holding() const { return frame_ != nullptr; }

 private:
  struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
  };

  static gboolean onDraw(GtkWidget* area, cairo_t* cr, gpointer self);

  GtkWidget* source_;
  GtkWidget* overlay_;             // owned by the container it is added to
  GObjectPtr<GtkWidget> picture_;  // held: its draw handler refers to this object
  std::unique_ptr<cairo_surface_t, SurfaceDestroy> frame_;
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_HELD_FRAME_H_
