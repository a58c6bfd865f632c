// The window's notice of a due certificate: an info bar above the page, never inside it,
// and none when nothing is due.
#include <gtest/gtest.h>

#include "app/gtk/expiry_reminder.h"
#include "app/gtk/gtk_ui.h"
#include "app/gtk/main_window.h"
#include "app/gtk/web_host.h"
#include "desktop/in_process.h"
#include "desktop/watchdog.h"
#include "support/held_certs.h"
#include "support/test_platform.h"

namespace valo::gtk {
namespace {

using std::chrono::days;
using std::chrono::milliseconds;

class ExpiryInfoBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!desktoptest::initGtk(reason))
      GTEST_SKIP() << "no desktop for the window tests: " << reason;
  }
  // The certificate started 300 days ago and ends `fromNow` after the test clock's now, and is put
  // in the fake My store where the reminder looks.
  void holdCertEnding(std::chrono::system_clock::duration fromNow) {
    const auto now = platform_.clock.now();
    X509Ptr cert = test::makeHeldCert("B222222222-00", "0B", now - days{300}, now + fromNow);
    test::addToMy(platform_.certStores, cert.get());
  }
  test::TestPlatform platform_;
};

TEST_F(ExpiryInfoBarTest, ADueCertificateIsShownAboveThePageNotInIt) {
  desktoptest::Watchdog watchdog(std::chrono::seconds(60));
  holdCertEnding(days{10});
  WebHost web(false);
  GtkUi ui(web, platform_.clock);
  CVALODlg window(web, ui);
  // The page is loaded so the check below can show the page never mentions the certificate.
  window.loadPage();
  ExpiryReminder reminder(window, platform_.services());
  // Ten days left counts as due, so the reminder adds the bar and reports true.
  ASSERT_TRUE(reminder.showInfoBarIfDue());

  gtk_widget_show(GTK_WIDGET(window.window()));
  GtkWidget* bar = desktoptest::findDescendant(GTK_WIDGET(window.window()), GTK_TYPE_INFO_BAR);
  ASSERT_NE(bar, nullptr);
  // Up to ten seconds are allowed for the bar to be mapped and given more than one pixel of
  // height, the size of a widget not yet laid out.
  ASSERT_TRUE(desktoptest::pumpUntil(
      [&] { return gtk_widget_get_mapped(bar) && gtk_widget_get_allocated_height(bar) > 1; },
      milliseconds(10000)));
  EXPECT_EQ(gtk_info_bar_get_message_type(GTK_INFO_BAR(bar)), GTK_MESSAGE_WARNING);
  GtkWidget* label = desktoptest::findDescendant(bar, GTK_TYPE_LABEL);
  ASSERT_NE(label, nullptr);
  const std::string text = gtk_label_get_text(GTK_LABEL(label));
  EXPECT_NE(text.find("憑證即將到期"), std::string::npos) << text;
  EXPECT_NE(text.find("B222222222-00 的憑證將於 "), std::string::npos) << text;
  // The remaining days shown come from the ten days given to holdCertEnding.
  EXPECT_NE(text.find("(剩 10 天)"), std::string::npos) << text;

  // Above the page: its bottom edge is at or above the page's top.
  GtkAllocation barBox;
  GtkAllocation pageBox;
  gtk_widget_get_allocation(bar, &barBox);
  gtk_widget_get_allocation(GTK_WIDGET(window.view()), &pageBox);
  // The bar's bottom, y plus height, must not pass the page's top edge.
  EXPECT_LE(barBox.y + barBox.height, pageBox.y);
  EXPECT_EQ(pageBox.height, 535) << "the page keeps its size";

  // The page itself says nothing of it.
  ASSERT_TRUE(desktoptest::pumpUntil([&] { return !webkit_web_view_is_loading(window.view()); },
                                     milliseconds(20000)));
  // The result comes back as JSON text, so the boolean is compared as the string "false".
  const std::optional<std::string> mentions = desktoptest::evaluateJson(
      window.view(), "document.documentElement.outerHTML.includes('B222222222-00')");
  ASSERT_TRUE(mentions.has_value());
  EXPECT_EQ(*mentions, "false");

  // The screenshot is taken only when this environment variable names a file, using ImageMagick's
  // import on the window's X id.
  if (const char* shot = std::getenv("VALO_EXPIRY_BAR_SCREENSHOT")) {
    desktoptest::pumpFor(milliseconds(1500));
    const std::string command =
        "import -window " + desktoptest::xidOf(window.window()) + " '" + shot + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

TEST_F(ExpiryInfoBarTest, NothingDueMeansNoBarAndAnExpiredOneIsAnError) {
  // Two hundred days left is not due, so no bar is added.
  holdCertEnding(days{200});
  {
    WebHost web(false);
    GtkUi ui(web, platform_.clock);
    CVALODlg window(web, ui);
    ExpiryReminder reminder(window, platform_.services());
    EXPECT_FALSE(reminder.showInfoBarIfDue());
    EXPECT_EQ(desktoptest::findDescendant(GTK_WIDGET(window.window()), GTK_TYPE_INFO_BAR), nullptr);
  }
  // A separate platform keeps the expired certificate in a store of its own, apart from the
  // 200-day one above.
  test::TestPlatform expired;
  const auto now = expired.clock.now();
  X509Ptr cert = test::makeHeldCert("C333333333-00", "0C", now - days{400}, now - days{2});
  test::addToMy(expired.certStores, cert.get());
  platform::Services services = expired.services();
  const CertCheckResult result = checkHeldCertificates(services, 30);
  // The bar is built straight from the check's result, with no window to hold it.
  GtkWidget* bar = createExpiryInfoBar(result);
  ASSERT_NE(bar, nullptr);
  // Sinking the floating reference keeps the unparented bar alive while it is inspected.
  g_object_ref_sink(bar);
  EXPECT_EQ(gtk_info_bar_get_message_type(GTK_INFO_BAR(bar)), GTK_MESSAGE_ERROR);
  GtkWidget* label = desktoptest::findDescendant(bar, GTK_TYPE_LABEL);
  ASSERT_NE(label, nullptr);
  EXPECT_NE(std::string(gtk_label_get_text(GTK_LABEL(label))).find("C333333333-00 的憑證已於 "),
            std::string::npos);
  // Destroying it and then dropping the sunk reference frees the bar.
  gtk_widget_destroy(bar);
  g_object_unref(bar);
}

}  // namespace
}  // namespace valo::gtk
