#ifndef VALO_APP_GTK_DEPLOY_DIALOG_WINDOW_H_
#define VALO_APP_GTK_DEPLOY_DIALOG_WINDOW_H_

#include <gtk/gtk.h>

#include <vector>

#include "deploy/deploy_dialogs.h"
#include "platform/ui.h"

namespace valo::gtk {

// The window of the two deployment dialogs ("瀏覽器憑證安裝資訊設定"): the installed browsers
// as large icons with their names (one or several selectable, as the model says), then,
// for the store's dialog, the password and its confirmation. OK hands the selection and
// the typed texts to the model, whose OK handler decides, through `ui`, whether it closes.
class DeployDialogWindow {
 public:
  DeployDialogWindow(BrowserChoiceDialog& model, platform::Ui& ui, GtkWindow* parent);
  ~DeployDialogWindow();
  DeployDialogWindow(const DeployDialogWindow&) = delete;
  DeployDialogWindow& operator=(const DeployDialogWindow&) = delete;

  // Modal until the model accepts OK (true) or the user cancels or closes it (false).
  bool run();

  GtkWindow* window() const { return GTK_WINDOW(dialog_); }

 private:
  // Copies the view's selection and texts into the model.
  void storeIntoModel();

  BrowserChoiceDialog& model_;
  platform::Ui& ui_;
  GtkWidget* dialog_;
  GtkIconView* browsers_ = nullptr;
  // The password fields and the model texts they fill, in order.
  std::vector<std::pair<GtkEntry*, std::string*>> entries_;
};

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_DEPLOY_DIALOG_WINDOW_H_
