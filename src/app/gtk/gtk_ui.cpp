/*
 * Answers the program's user-interface calls with GTK windows, choosing each window's parent from
 * a stack of the dialog windows currently running. runDialog pushes its window before running it
 * and pops it after, so a message box that a dialog's model raises meanwhile is parented to that
 * dialog, while the progress window always stays on the main window. Each dialog window lives on
 * the stack of the call that runs it.
 */
#include "app/gtk/gtk_ui.h"

#include "app/gtk/about_dialog.h"
#include "app/gtk/agreement_dialog.h"
#include "app/gtk/branding.h"
#include "app/gtk/deploy_dialog_window.h"
#include "app/gtk/dialog_window.h"
#include "app/gtk/message_box.h"

namespace valo::gtk {

GtkUi::GtkUi(WebHost& web, platform::Clock& clock) : web_(web), clock_(clock), progress_(clock) {}

GtkUi::~GtkUi() = default;

GtkWindow* GtkUi::parent() const {
  // With the main window shown and one dialog open, a message box goes over the dialog; with none
  // open it goes over the main window, or stands alone while that window is hidden.
  return openDialogs_.empty() ? mainParent() : openDialogs_.back();
}

GtkWindow* GtkUi::mainParent() const {
  // A hidden main window counts as no parent, so start-up dialogs are centred on the screen rather
  // than tied to an invisible window.
  if (mainWindow_ == nullptr || !gtk_widget_get_visible(GTK_WIDGET(mainWindow_))) return nullptr;
  return mainWindow_;
}

platform::MessageResult GtkUi::messageBox(const std::string& text, platform::MessageButtons buttons,
                                          const std::string& caption) {
  // An empty caption falls back to the program's caption.
  return runMessageBox(parent(), caption.empty() ? kProgramCaption : caption, text, buttons);
}

void GtkUi::showProgress(const std::string& title, const std::string& subtitle, int position,
                         int range, const std::string& message) {
  // The progress window outlives any dialog: it belongs to the main window.
  progress_.update(mainParent(), title, subtitle, position, range, message);
}

bool GtkUi::runAgreement() {
  CVALOAgmntDlg dialog(web_, parent());
  return dialog.run();
}

void GtkUi::showAbout() {
  CAboutDlg dialog(parent());
  dialog.run();
}

bool GtkUi::runDialog(platform::Dialog& dialog) {
  // Deployment models get their own window type, which is built with this Ui and runs without it,
  // unlike the generic window.
  if (auto* deployment = dynamic_cast<BrowserChoiceDialog*>(&dialog)) {
    DeployDialogWindow window(*deployment, *this, parent());
    openDialogs_.push_back(window.window());
    const bool accepted = window.run();
    openDialogs_.pop_back();
    return accepted;
  }
  DialogWindow window(dialog, parent());
  openDialogs_.push_back(window.window());
  const bool accepted = window.run(*this);
  openDialogs_.pop_back();
  return accepted;
}

void GtkUi::issuedCertificate(platform::IssuedCertState state) {
  // Only the two states where the host may hold a certificate with no local copy get a message;
  // the others return silently.
  switch (state) {
    case platform::IssuedCertState::kNotStored:
      messageBox("主機已核發憑證, 但憑證尚未儲存到您的電腦。\n請按「憑證下載」鍵下載憑證。");
      return;
    case platform::IssuedCertState::kReplyLost:
      messageBox("未收到主機的回覆, 主機可能已核發憑證。\n請按「憑證下載」鍵下載憑證。");
      return;
    case platform::IssuedCertState::kRequested:
    case platform::IssuedCertState::kSettled:
      return;
  }
}

}  // namespace valo::gtk
