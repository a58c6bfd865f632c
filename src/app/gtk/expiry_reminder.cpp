/*
 * Builds the expiry info bar from a check of the held certificates and places it above the page,
 * and queues the one-time reminder offer behind the page's running script. The offer waits on the
 * evaluation of a trivial script tied to pending_. The destructor cancels that evaluation, so a
 * late completion returns early in onPageIdle instead of touching a destroyed object. offerQueued_
 * keeps a second request from queuing a second evaluation while one is waiting.
 */
#include "app/gtk/expiry_reminder.h"

#include "app/expiry_text.h"
#include "app/reminder_offer.h"

namespace valo::gtk {

GtkWidget* createExpiryInfoBar(const CertCheckResult& result) {
  const std::vector<std::string> lines = expiryLines(result);
  if (lines.empty()) return nullptr;
  // The title, and the message type below, both follow anyExpired(), so a mix of expired and due
  // certificates is shown as expired.
  std::string text = result.anyExpired() ? kExpiredTitle : kDueTitle;
  for (const std::string& line : lines) text += "\n" + line;
  text += "\n登入後即可辦理憑證展期或申請。";

  GtkWidget* bar = gtk_info_bar_new();
  gtk_info_bar_set_message_type(GTK_INFO_BAR(bar),
                                result.anyExpired() ? GTK_MESSAGE_ERROR : GTK_MESSAGE_WARNING);
  gtk_info_bar_set_show_close_button(GTK_INFO_BAR(bar), TRUE);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  gtk_widget_set_name(bar, "expiry-info-bar");
  gtk_container_add(GTK_CONTAINER(gtk_info_bar_get_content_area(GTK_INFO_BAR(bar))), label);
  // Closing it hides it for this run; the next start checks again.
  g_signal_connect(bar, "response", G_CALLBACK(+[](GtkInfoBar* infoBar, gint, gpointer) {
                     gtk_widget_hide(GTK_WIDGET(infoBar));
                   }),
                   nullptr);
  gtk_widget_show_all(bar);
  return bar;
}

ExpiryReminder::ExpiryReminder(CVALODlg& window, platform::Services services)
    : window_(window), services_(services), pending_(g_cancellable_new()) {}

ExpiryReminder::~ExpiryReminder() {
  g_cancellable_cancel(pending_);  // a pending wait must not call back into a dead object
  g_object_unref(pending_);
}

bool ExpiryReminder::showInfoBarIfDue() {
  const CertCheckResult result =
      checkHeldCertificates(services_, reminderThresholdDays(services_.registry));
  // A null bar means expiryLines gave nothing, which is the only case that returns false.
  GtkWidget* bar = createExpiryInfoBar(result);
  if (bar == nullptr) return false;
  window_.addAboveThePage(bar);
  return true;
}

void ExpiryReminder::offerAfterPageScript() {
  // Returns early when an offer is already waiting, when there is no page view, or when the
  // registry no longer marks the offer pending; the flag is set before the call so a repeated
  // request during the wait is dropped.
  if (offerQueued_ || window_.view() == nullptr || !reminderOfferPending(services_.registry)) {
    return;
  }
  offerQueued_ = true;
  // A script evaluated now runs once the page's current script (and its messages) ended.
  webkit_web_view_evaluate_javascript(window_.view(), "0", -1, nullptr, nullptr, pending_,
                                      &ExpiryReminder::onPageIdle, this);
}

void ExpiryReminder::onPageIdle(GObject* view, GAsyncResult* result, gpointer self) {
  // A cancelled evaluation means the reminder is being destroyed, so nothing may be touched; any
  // other outcome, a script error included, counts as the page being idle.
  if (!pageIdleReached(view, result)) return;
  auto* reminder = static_cast<ExpiryReminder*>(self);
  reminder->offerQueued_ = false;
  // The flag is cleared first so a later request can queue again; a window already destroyed gets
  // no offer.
  if (reminder->window_.window() == nullptr) return;
  offerReminderOnce(reminder->services_.ui, reminder->services_.registry,
                    reminder->services_.shell);
}

}  // namespace valo::gtk
