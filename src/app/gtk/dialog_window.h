#ifndef VALO_APP_GTK_DIALOG_WINDOW_H_
#define VALO_APP_GTK_DIALOG_WINDOW_H_

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/ui.h"

namespace valo::gtk {

// The text a field's widget holds: a GtkTextView's, a GtkEntry's or a GtkLabel's.
std::string widgetText(GtkWidget* widget);

// Any dialog model of the program as a modal GTK window: the model's title, its heading
// with the browse button beside it, one row per field (a multi-line edit for a path, a
// hidden-text entry for a password, a wrapped line for a rule) and the buttons "確定" and
// "取消". The browse button opens the model's chooser (a folder chooser, or a file
// chooser with the model's filter) and hands the chosen path to the model, which may
// rewrite its fields. "確定" copies what was typed into the model and asks it to accept;
// a refusal (the model has shown its message) leaves the window open. "取消", Escape and
// the close button cancel.
//
// Widgets carry names for scripts and tests: each field its key, and "browse", "ok" and
// "cancel" for the buttons.
class DialogWindow {
 public:
  // The file chooser's title when the model leaves it to the toolkit.
  static constexpr char kOpenFileTitle[] = "開啟";
  static constexpr char kOpenLabel[] = "開啟";

  // `parent` may be null: the window then stands alone in the middle of the screen.
  DialogWindow(platform::Dialog& dialog, GtkWindow* parent);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  GtkWindow* window() const { return GTK_WINDOW(window_); }

  // Shows the window until the user cancels (false) or the model accepts OK (true).
  // `ui` shows the model's refusals; the window is hidden when this returns.
  bool run(platform::Ui& ui);

 private:
  struct Row {
    platform::DialogField field;
    GtkWidget* widget;  // a GtkTextView, a GtkEntry or a GtkLabel
  };

  void addRow(GtkGrid* grid, int row, const platform::DialogField& field);
  // Copies the widgets' texts into the model, and the model's into the widgets.
  void storeTyped();
  void showModel();
  // The user starts typing where something is missing (the password under a known path).
  void focusFirstEmptyField();
  // The first path field's text: where the chooser starts.
  std::string currentPath() const;
  std::optional<std::string> runChooser();
  static void onBrowse(GtkButton* button, gpointer self);
  static gboolean onPathKey(GtkWidget* widget, GdkEventKey* event, gpointer self);

  platform::Dialog& dialog_;
  GtkWidget* window_;
  std::vector<Row> rows_;
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_DIALOG_WINDOW_H_
