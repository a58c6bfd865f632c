/*
 * Shows a BrowserChoiceDialog model as a GTK dialog and writes the user's edits back into it. The
 * constructor walks the model's fields once: an icon view for the choice list, a label for each
 * rule and a grid row for each password. It keeps the view and each entry paired with the model
 * string it fills. On each OK, run copies the selection and texts into the model and asks the
 * model, which may show messages through the Ui, whether to close. A refusal keeps the dialog open
 * with what was typed.
 */
#include "app/gtk/deploy_dialog_window.h"

#include "app/gtk/branding.h"
#include "app/gtk/gtk_ptr.h"
#include "app/gtk/window_chrome.h"

namespace valo::gtk {
namespace {

constexpr int kIconSize = 32;
enum Column { kIconColumn, kTextColumn, kColumnCount };

// The icon of a list item: the file or theme icon it names, else a generic browser icon.
GdkPixbuf* loadBrowserIcon(const std::string& icon) {
  // A leading slash marks an absolute file path. A theme name, or a file that fails to load, falls
  // through to the theme search, which tries the given name first.
  if (!icon.empty() && icon[0] == '/') {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_file_at_size(icon.c_str(), kIconSize, kIconSize, nullptr);
    if (pixbuf != nullptr) return pixbuf;
  }
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  for (const char* name : {icon.c_str(), "web-browser", "applications-internet",
                           "application-x-executable", "image-missing"}) {
    // An empty name (the icon string when empty) or a name the theme lacks is skipped; nullptr
    // comes only when every name in the chain fails.
    if (*name == '\0' || !gtk_icon_theme_has_icon(theme, name)) continue;
    GdkPixbuf* pixbuf =
        gtk_icon_theme_load_icon(theme, name, kIconSize, GTK_ICON_LOOKUP_FORCE_SIZE, nullptr);
    if (pixbuf != nullptr) return pixbuf;
  }
  return nullptr;
}

GtkWidget* leftLabel(const std::string& text) {
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

}  // namespace

DeployDialogWindow::DeployDialogWindow(BrowserChoiceDialog& model, platform::Ui& ui,
                                       GtkWindow* parent)
    : model_(model), ui_(ui), dialog_(gtk_dialog_new()) {
  GtkWindow* window = GTK_WINDOW(dialog_);
  const std::string title = model.title();
  setUpModalDialog(window, title.c_str(), parent);

  GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(content), 10);
  gtk_box_pack_start(GTK_BOX(content), leftLabel(model.heading()), FALSE, FALSE, 0);

  GtkGrid* passwords = GTK_GRID(gtk_grid_new());
  gtk_grid_set_row_spacing(passwords, 6);
  gtk_grid_set_column_spacing(passwords, 8);
  int passwordRow = 0;
  for (const platform::DialogField& field : model.fields()) {
    switch (field.kind) {
      case platform::DialogField::Kind::kChoiceList: {
        // The store is released when this block ends; the icon view keeps its own reference to its
        // model.
        GObjectPtr<GtkListStore> store(
            gtk_list_store_new(kColumnCount, GDK_TYPE_PIXBUF, G_TYPE_STRING));
        for (const platform::DialogChoice& choice : *field.choices) {
          // The store takes its own reference to each pixbuf, so icon can release its reference
          // after the row is set; a null icon gives an item with text only.
          GObjectPtr<GdkPixbuf> icon(loadBrowserIcon(choice.icon));
          GtkTreeIter row;
          gtk_list_store_append(store.get(), &row);
          gtk_list_store_set(store.get(), &row, kIconColumn, icon.get(), kTextColumn,
                             choice.text.c_str(), -1);
        }
        browsers_ = GTK_ICON_VIEW(gtk_icon_view_new_with_model(GTK_TREE_MODEL(store.get())));
        gtk_icon_view_set_pixbuf_column(browsers_, kIconColumn);
        gtk_icon_view_set_text_column(browsers_, kTextColumn);
        gtk_icon_view_set_item_orientation(browsers_, GTK_ORIENTATION_VERTICAL);
        // -1 lets GTK fit as many columns as the width allows.
        gtk_icon_view_set_columns(browsers_, -1);
        gtk_icon_view_set_item_width(browsers_, 84);
        gtk_icon_view_set_selection_mode(
            browsers_, field.singleChoice ? GTK_SELECTION_SINGLE : GTK_SELECTION_MULTIPLE);
        // Rows were appended in choice order, so view index i is choice i.
        for (size_t i = 0; i < field.choices->size(); ++i) {
          if (!(*field.choices)[i].selected) continue;
          GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
          gtk_icon_view_select_path(browsers_, path);
          gtk_tree_path_free(path);
        }
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        gtk_widget_set_size_request(frame, 440, 96);
        gtk_container_add(GTK_CONTAINER(frame), GTK_WIDGET(browsers_));
        gtk_box_pack_start(GTK_BOX(content), frame, TRUE, TRUE, 0);
        break;
      }
      case platform::DialogField::Kind::kRule:
        gtk_box_pack_start(GTK_BOX(content), leftLabel(*field.value), FALSE, FALSE, 4);
        break;
      case platform::DialogField::Kind::kPassword: {
        GtkWidget* entry = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(entry), FALSE);
        gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
        gtk_entry_set_text(GTK_ENTRY(entry), field.value->c_str());
        gtk_widget_set_hexpand(entry, TRUE);
        gtk_widget_set_name(entry, field.key);
        gtk_grid_attach(passwords, leftLabel(field.label), 0, passwordRow, 1, 1);
        gtk_grid_attach(passwords, entry, 1, passwordRow, 1, 1);
        ++passwordRow;
        // The pointer to the model's string is kept so storeIntoModel can write the typed text
        // back after OK; the model must outlive this window.
        entries_.emplace_back(GTK_ENTRY(entry), field.value);
        break;
      }
      case platform::DialogField::Kind::kPath:
        break;  // the deployment dialogs have none
    }
  }
  if (passwordRow > 0) {
    gtk_box_pack_start(GTK_BOX(content), GTK_WIDGET(passwords), FALSE, FALSE, 0);
  } else {
    // The grid was never packed, so with no password rows it is destroyed rather than left without
    // a parent.
    gtk_widget_destroy(GTK_WIDGET(passwords));
  }
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog_))), content, TRUE, TRUE,
                     0);
  gtk_widget_show_all(content);

  gtk_dialog_add_button(GTK_DIALOG(dialog_), kOkLabel, GTK_RESPONSE_OK);
  gtk_dialog_add_button(GTK_DIALOG(dialog_), kCancelLabel, GTK_RESPONSE_CANCEL);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog_), GTK_RESPONSE_OK);
}

DeployDialogWindow::~DeployDialogWindow() { gtk_widget_destroy(dialog_); }

void DeployDialogWindow::storeIntoModel() {
  std::vector<platform::DialogChoice>& choices = model_.browserChoices();
  for (size_t i = 0; i < choices.size(); ++i) {
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(i), -1);
    // With no icon view, every choice ends up unselected.
    choices[i].selected = browsers_ != nullptr && gtk_icon_view_path_is_selected(browsers_, path);
    gtk_tree_path_free(path);
  }
  for (auto& [entry, value] : entries_) *value = gtk_entry_get_text(entry);
}

bool DeployDialogWindow::run() {
  // Cancel, closing the window or any other response ends the loop with false.
  while (gtk_dialog_run(GTK_DIALOG(dialog_)) == GTK_RESPONSE_OK) {
    storeIntoModel();
    // When the model refuses, the loop returns to gtk_dialog_run with the widgets as the user left
    // them.
    if (model_.accept(ui_)) return true;
  }
  return false;
}

}  // namespace valo::gtk
