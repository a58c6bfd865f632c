/*
 * Shows a platform::Dialog model as a modal GTK dialog: a heading with an optional browse button,
 * then one row for each path, password or rule field, with OK and Cancel. Each row pairs a field
 * with its widget. showModel copies model values into the widgets, storeTyped copies typed values
 * back, and on each OK the model's accept decides whether the dialog closes. Browse runs a file or
 * folder chooser, stores what was typed, hands the choice to the model and shows the model again,
 * so the model may rewrite several fields at once.
 */
#include "app/gtk/dialog_window.h"

#include <gdk/gdkkeysyms.h>

#include <filesystem>
#include <system_error>

#include "app/gtk/branding.h"
#include "app/gtk/gtk_ptr.h"
#include "app/gtk/window_chrome.h"

namespace valo::gtk {
namespace {

using Kind = platform::DialogField::Kind;

// GTK shows only UTF-8; a path that is not (a file name from another encoding) is shown
// with replacement characters rather than not at all.
std::string displayable(const std::string& text) {
  // Valid text is returned as it is. Otherwise g_utf8_make_valid puts U+FFFD in place of the
  // invalid bytes, so a name with one Latin-1 byte 0xE9 still shows, with that byte replaced.
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  GCharPtr valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())));
  return valid.get();
}

}  // namespace

// Handles the three widget kinds this file makes: the whole buffer of a text view, an entry's
// text, and otherwise a label's text. Any other widget is cast as a label.
std::string widgetText(GtkWidget* widget) {
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    GCharPtr text(gtk_text_buffer_get_text(buffer, &start, &end, FALSE));
    return text.get();
  }
  if (GTK_IS_ENTRY(widget)) return gtk_entry_get_text(GTK_ENTRY(widget));
  return gtk_label_get_text(GTK_LABEL(widget));
}

namespace {

void setTextOf(GtkWidget* widget, const std::string& value) {
  // Widgets get the displayable form, so when a model path is not UTF-8, reading it back gives the
  // replaced text, not the original bytes.
  const std::string text = displayable(value);
  if (GTK_IS_TEXT_VIEW(widget)) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget)), text.c_str(), -1);
  } else if (GTK_IS_ENTRY(widget)) {
    gtk_entry_set_text(GTK_ENTRY(widget), text.c_str());
  } else {
    gtk_label_set_text(GTK_LABEL(widget), text.c_str());
  }
}

GtkWidget* leftAlignedLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// Points the chooser at the file or folder the dialog names already, when it exists.
// Otherwise it starts in the home folder, not in a list of recent files.
void startChooserAt(GtkFileChooser* chooser, bool folder, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path current(path);
  // A relative path goes to the home folder. For a file chooser, a path that is not a regular file
  // still opens its parent folder when that exists. For a folder chooser, the parent of the named
  // folder opens, not the folder itself.
  if (current.is_absolute()) {
    if (!folder && fs::is_regular_file(current, error)) {
      gtk_file_chooser_set_filename(chooser, current.c_str());
      return;
    }
    if (fs::is_directory(current.parent_path(), error)) {
      gtk_file_chooser_set_current_folder(chooser, current.parent_path().c_str());
      return;
    }
  }
  gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
}

}  // namespace

DialogWindow::DialogWindow(platform::Dialog& dialog, GtkWindow* parent)
    : dialog_(dialog), window_(gtk_dialog_new()) {
  GtkWindow* window = GTK_WINDOW(window_);
  setUpModalDialog(window, dialog_.title().c_str(), parent);

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 8);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  gtk_container_set_border_width(GTK_CONTAINER(grid), 12);

  GtkWidget* heading = leftAlignedLabel(dialog_.heading());
  gtk_widget_set_hexpand(heading, TRUE);
  GtkWidget* browse = gtk_button_new_with_label(dialog_.chooser().label.c_str());
  gtk_widget_set_name(browse, "browse");
  gtk_widget_set_halign(browse, GTK_ALIGN_END);
  g_signal_connect(browse, "clicked", G_CALLBACK(&DialogWindow::onBrowse), this);
  gtk_grid_attach(GTK_GRID(grid), heading, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), browse, 1, 0, 1, 1);
  // no_show_all keeps the later show_all from showing the button when the model offers no chooser.
  gtk_widget_set_no_show_all(browse,
                             dialog_.chooser().kind == platform::DialogChooser::Kind::kNone);

  int row = 1;
  // row counts every field, including a choice list that addRow skips.
  for (const platform::DialogField& field : dialog_.fields()) addRow(GTK_GRID(grid), row++, field);
  showModel();

  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(window_))), grid, TRUE, TRUE,
                     0);
  gtk_widget_show_all(grid);

  gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(window_), kOkLabel, GTK_RESPONSE_OK), "ok");
  gtk_widget_set_name(gtk_dialog_add_button(GTK_DIALOG(window_), kCancelLabel, GTK_RESPONSE_CANCEL),
                      "cancel");
  gtk_dialog_set_default_response(GTK_DIALOG(window_), GTK_RESPONSE_OK);
}

DialogWindow::~DialogWindow() { gtk_widget_destroy(window_); }

void DialogWindow::addRow(GtkGrid* grid, int row, const platform::DialogField& field) {
  GtkWidget* widget = nullptr;
  // widget holds the value and shown goes into the grid; they differ only for a path, whose text
  // view sits inside a scrolled window.
  GtkWidget* shown = nullptr;
  switch (field.kind) {
    case Kind::kPath: {
      widget = gtk_text_view_new();
      gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(widget), GTK_WRAP_CHAR);
      gtk_text_view_set_left_margin(GTK_TEXT_VIEW(widget), 4);
      gtk_text_view_set_right_margin(GTK_TEXT_VIEW(widget), 4);
      gtk_text_view_set_top_margin(GTK_TEXT_VIEW(widget), 2);
      // Enter presses OK, as in the program's other edits; a path has no line breaks.
      g_signal_connect(widget, "key-press-event", G_CALLBACK(&DialogWindow::onPathKey), this);
      shown = gtk_scrolled_window_new(nullptr, nullptr);
      gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(shown), GTK_POLICY_NEVER,
                                     GTK_POLICY_AUTOMATIC);
      gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(shown), GTK_SHADOW_IN);
      gtk_widget_set_size_request(shown, 380, 56);
      gtk_container_add(GTK_CONTAINER(shown), widget);
      break;
    }
    case Kind::kPassword:
      widget = gtk_entry_new();
      gtk_entry_set_visibility(GTK_ENTRY(widget), FALSE);
      gtk_entry_set_input_purpose(GTK_ENTRY(widget), GTK_INPUT_PURPOSE_PASSWORD);
      gtk_entry_set_activates_default(GTK_ENTRY(widget), TRUE);
      gtk_widget_set_hexpand(widget, TRUE);
      shown = widget;
      break;
    case Kind::kRule:
      widget = leftAlignedLabel("");
      gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
      gtk_label_set_line_wrap_mode(GTK_LABEL(widget), PANGO_WRAP_WORD_CHAR);
      gtk_label_set_max_width_chars(GTK_LABEL(widget), 40);
      gtk_label_set_selectable(GTK_LABEL(widget), FALSE);
      shown = widget;
      break;
    case Kind::kChoiceList:
      // Lists of choices come with dialogs that have a window of their own (GtkUi routes
      // them there); this window has no way to show one.
      return;
  }
  gtk_widget_set_name(widget, field.key);
  // rows_ holds only fields that have a widget, in field order, so currentPath finds the first
  // path field.
  rows_.push_back({field, widget});

  if (field.label.empty()) {
    gtk_grid_attach(grid, shown, 0, row, 2, 1);
    return;
  }
  GtkWidget* label = leftAlignedLabel(field.label);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), widget);
  // The labels share one column, so the entries line up.
  GtkWidget* line = gtk_grid_new();
  gtk_grid_set_column_spacing(GTK_GRID(line), 8);
  // The fixed minimum width of 110 pixels lines the values up across the separate line grids.
  gtk_widget_set_size_request(label, 110, -1);
  gtk_grid_attach(GTK_GRID(line), label, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(line), shown, 1, 0, 1, 1);
  gtk_grid_attach(grid, line, 0, row, 2, 1);
}

void DialogWindow::storeTyped() {
  for (const Row& row : rows_) {
    // Rules are display text only, so the model's text for them is never overwritten.
    if (row.field.kind != Kind::kRule) *row.field.value = widgetText(row.widget);
  }
}

void DialogWindow::showModel() {
  for (const Row& row : rows_) setTextOf(row.widget, *row.field.value);
}

std::string DialogWindow::currentPath() const {
  for (const Row& row : rows_) {
    // With no path field the result is empty, which starts the chooser in the home folder.
    if (row.field.kind == Kind::kPath) return widgetText(row.widget);
  }
  return std::string();
}

void DialogWindow::focusFirstEmptyField() {
  for (const Row& row : rows_) {
    // Focus goes to the first path or password with no text, for instance the password once a
    // chosen path is filled in; when none is empty, GTK's default focus stays.
    if (row.field.kind != Kind::kRule && widgetText(row.widget).empty()) {
      gtk_widget_grab_focus(row.widget);
      return;
    }
  }
}

bool DialogWindow::run(platform::Ui& ui) {
  focusFirstEmptyField();
  gtk_widget_show(window_);
  gtk_window_present(GTK_WINDOW(window_));
  bool accepted = false;
  while (gtk_dialog_run(GTK_DIALOG(window_)) == GTK_RESPONSE_OK) {
    storeTyped();
    if (dialog_.accept(ui)) {
      accepted = true;
      break;
    }
  }
  // The window is hidden rather than destroyed, so run can be called again; the destructor
  // destroys it.
  gtk_widget_hide(window_);
  return accepted;
}

std::optional<std::string> DialogWindow::runChooser() {
  const platform::DialogChooser chooser = dialog_.chooser();
  const bool folder = chooser.kind == platform::DialogChooser::Kind::kFolder;
  const std::string title =
      !chooser.title.empty() ? chooser.title : (folder ? std::string() : kOpenFileTitle);
  GtkWidget* picker = gtk_file_chooser_dialog_new(
      title.c_str(), GTK_WINDOW(window_),
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, kCancelLabel,
      GTK_RESPONSE_CANCEL, folder ? kOkLabel : kOpenLabel, GTK_RESPONSE_ACCEPT, nullptr);
  installTitleBar(GTK_WINDOW(picker), title.c_str(), /*closeButton=*/true);
  gtk_window_set_modal(GTK_WINDOW(picker), TRUE);
  gtk_window_set_default_size(GTK_WINDOW(picker), 720, 480);
  gtk_dialog_set_default_response(GTK_DIALOG(picker), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* files = GTK_FILE_CHOOSER(picker);
  // Only local files are offered, so an accepted choice has a local file name to return.
  gtk_file_chooser_set_local_only(files, TRUE);
  if (!folder && !chooser.filterPattern.empty()) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, chooser.filterName.c_str());
    gtk_file_filter_add_pattern(filter, chooser.filterPattern.c_str());
    // Windows matches the pattern without regard to case; so do we (a "CERT.PFX").
    GCharPtr upper(g_ascii_strup(chooser.filterPattern.c_str(), -1));
    gtk_file_filter_add_pattern(filter, upper.get());
    gtk_file_chooser_add_filter(files, filter);  // the chooser takes it
  }
  startChooserAt(files, folder, currentPath());

  std::optional<std::string> choice;
  if (gtk_dialog_run(GTK_DIALOG(picker)) == GTK_RESPONSE_ACCEPT) {
    GCharPtr name(gtk_file_chooser_get_filename(files));
    // Cancel, closing the picker, or a choice without a file name gives no value, and onBrowse
    // then leaves the dialog as it was.
    if (name) choice = name.get();
  }
  gtk_widget_destroy(picker);
  return choice;
}

void DialogWindow::onBrowse(GtkButton*, gpointer self) {
  auto* view = static_cast<DialogWindow*>(self);
  std::optional<std::string> choice = view->runChooser();
  if (!choice) return;
  // The model builds on what has been typed so far (the save dialog keeps the file name).
  view->storeTyped();
  view->dialog_.chosen(*choice);
  // Every widget is then refilled from the model, including the chosen path.
  view->showModel();
}

gboolean DialogWindow::onPathKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter) return FALSE;
  gtk_window_activate_default(static_cast<DialogWindow*>(self)->window());
  // Returning TRUE keeps the text view from inserting a line break.
  return TRUE;
}

}  // namespace valo::gtk
