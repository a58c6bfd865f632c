#ifndef VALO_APP_GTK_EXPIRY_REMINDER_H_
#define VALO_APP_GTK_EXPIRY_REMINDER_H_

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "app/gtk/main_window.h"
#include "ops/cert_check.h"
#include "platform/services.h"

namespace valo::gtk {

// The window's part of the expiry reminder, kept out of the page: an info bar above the
// page when a held certificate is due or has expired, and the one-time offer of the daily
// reminder after a successful application or renewal.
class ExpiryReminder {
 public:
  ExpiryReminder(CVALODlg& window, platform::Services services);
  ~ExpiryReminder();
  ExpiryReminder(const ExpiryReminder&) = delete;
  ExpiryReminder& operator=(const ExpiryReminder&) = delete;

  // Checks the held certificates (no network, no password) and shows the info bar when
  // one is due or has expired. True when it is shown.
  bool showInfoBarIfDue();

  // Makes the offer (when still pending) once the page's current script has ended, so it
  // follows the page's own messages about the certificate rather than interrupting them.
  void offerAfterPageScript();

 private:
  static void onPageIdle(GObject* view, GAsyncResult* result, gpointer self);

  CVALODlg& window_;
  platform::Services services_;
  GCancellable* pending_;
  bool offerQueued_ = false;
};

// The info bar for the result of a check; null when nothing is due or expired.
GtkWidget* createExpiryInfoBar(const CertCheckResult& result);

}  // namespace valo::gtk

#endif  // VALO_APP_GTK_EXPIRY_REMINDER_H_
