// The deployment dialog's own window, run in this process on a private X display: the
// browsers as an icon list, the password fields, and OK handing the choice to the model.
#include "app/gtk/deploy_dialog_window.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "app/gtk/gtk_ui.h"
#include "deploy/deploy_dialogs.h"
#include "desktop/display.h"
#include "desktop/in_process.h"
#include "desktop/process.h"
#include "desktop/watchdog.h"
#include "desktop/x_robot.h"
#include "support/test_platform.h"

namespace valo::gtk {
namespace {

using desktoptest::milliseconds;
namespace robot = desktoptest::robot;

// The deployment dialog once it is shown; null (the test failed, every window closed)
// when it does not come.
GtkWindow* findDeployDialog() {
  // Holds whatever the pump's condition found, so it stays null when five seconds pass with no
  // window of that caption.
  GtkWindow* dialog = nullptr;
  desktoptest::pumpUntil(
      [&] { return (dialog = desktoptest::findToplevel("瀏覽器憑證安裝資訊設定")) != nullptr; },
      milliseconds(5000));
  if (dialog == nullptr) {
    ADD_FAILURE() << "no deployment dialog";
    // Closing every shown window ends the modal loop that runs the dialog, so runDialog returns
    // and the test reports the failure instead of hanging.
    desktoptest::closeShownWindows();
  }
  return dialog;
}

// Each test builds its own WebHost and GtkUi over a TestPlatform whose home, shell and clock stand
// in for the machine the dialog would look at.
class DeployDialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!desktoptest::initGtk(reason))
      GTEST_SKIP() << "no desktop for the window tests: " << reason;
    // xdotool sends the key presses and import takes the screenshots, so without either the tests
    // are skipped rather than failed.
    if (!desktoptest::haveProgram("xdotool") || !desktoptest::haveProgram("import")) {
      GTEST_SKIP() << "xdotool and ImageMagick's import are needed to play the user";
    }
    web_ = std::make_unique<WebHost>(false);
    // The UI is built from the WebHost, which is why TearDown drops ui_ before web_.
    ui_ = std::make_unique<GtkUi>(*web_, platform_.clock);
  }
  void TearDown() override {
    ui_.reset();
    web_.reset();
    // A short pump lets the main loop run the work queued by destroying the UI before the next
    // test starts.
    desktoptest::pumpFor(milliseconds(50));
  }

  // A fake browser executable named `file` that reports `version`.
  std::string install(const std::string& file, const std::string& version) {
    const std::string path = platform_.home.path(file);
    // The file only needs to exist as a shell script; its version answer comes from the fake
    // shell, not from running it.
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), 0755);
    // The fake shell answers `version` as the first line for this path, which is how discovery
    // reads the browser's version.
    platform_.shell.setFirstLine(path, version);
    return path;
  }

  // The watchdog bounds the whole test at ninety seconds if a dialog never closes.
  desktoptest::Watchdog watchdog_{std::chrono::seconds(90)};
  test::TestPlatform platform_;
  std::unique_ptr<WebHost> web_;
  std::unique_ptr<GtkUi> ui_;
};

TEST_F(DeployDialogWindowTest, ChoosesBrowsersAndThePassword) {
  BrowserFallbacks fallbacks;
  // Named as the system's own programs, so the icon theme's icons show where installed.
  fallbacks.chrome = {install("chromium", "Chromium 120.0.6099.224")};
  fallbacks.firefox = {install("firefox", "Mozilla Firefox 115.6.0esr")};
  // Edge reports an empty version, yet the check below still counts three choices, so an empty
  // answer does not drop a browser.
  fallbacks.edge = {install("microsoft-edge", "")};
  BrowserDiscovery discovery(platform_.services(), fallbacks);
  DeployCertDialog model(discovery, platform_.environment, "N", "Chrome");
  ASSERT_EQ(model.browserChoices().size(), 3u);

  // runDialog below blocks in the dialog's own loop, so the user's actions are scheduled to run
  // from inside that loop.
  desktoptest::whenLoopRuns([] {
    GtkWindow* dialog = findDeployDialog();
    if (dialog == nullptr) return;
    auto* browsers =
        GTK_ICON_VIEW(desktoptest::findDescendant(GTK_WIDGET(dialog), GTK_TYPE_ICON_VIEW));
    // ASSERT in the lambda only leaves the lambda; runDialog still needs the dialog to close,
    // which then never happens here.
    ASSERT_NE(browsers, nullptr);
    EXPECT_EQ(gtk_icon_view_get_selection_mode(browsers), GTK_SELECTION_MULTIPLE);
    // The user adds FireFox to the pre-selected Chrome and types the password twice.
    GtkTreePath* firefox = gtk_tree_path_new_from_indices(2, -1);
    // Selecting adds to the pre-selected row because the mode is multiple; the final check shows
    // index 2 becomes FireFox.
    gtk_icon_view_select_path(browsers, firefox);
    gtk_tree_path_free(firefox);
    std::vector<GtkEntry*> entries;
    // A std::function is used so the lambda can call itself on each child.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* widget) {
      if (GTK_IS_ENTRY(widget)) entries.push_back(GTK_ENTRY(widget));
      if (GTK_IS_CONTAINER(widget)) {
        // The returned list is new and must be freed, but its widgets belong to their containers
        // and are not unreffed.
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* c = children; c != nullptr; c = c->next) collect(GTK_WIDGET(c->data));
        g_list_free(children);
      }
    };
    collect(GTK_WIDGET(dialog));
    // Exactly two entries are expected: the password and its confirmation, both given the same
    // text.
    ASSERT_EQ(entries.size(), 2u);
    gtk_entry_set_text(entries[0], "瀏覽器pw1");
    gtk_entry_set_text(entries[1], "瀏覽器pw1");
    gtk_widget_grab_focus(GTK_WIDGET(entries[1]));
    // The pump lets the dialog draw before the screenshot is taken.
    desktoptest::pumpFor(milliseconds(300));
    EXPECT_FALSE(desktoptest::saveScreenshot(desktoptest::xidOf(dialog), "deploy-dialog").empty());
    // Return accepts the dialog, which is why runDialog returns true and the model holds the
    // choice.
    EXPECT_TRUE(robot::pressKeys(desktoptest::xidOf(dialog), {"Return"}));
  });
  ASSERT_TRUE(ui_->runDialog(model));
  EXPECT_EQ(joinBrowserNames(model.chosenBrowsers()), "Chrome,FireFox");
  EXPECT_EQ(model.password, "瀏覽器pw1");
}

TEST_F(DeployDialogWindowTest, SingleChoiceAndCancel) {
  BrowserFallbacks fallbacks;
  fallbacks.chrome = {install("chromium", "Chromium 120.0.6099.224")};
  BrowserDiscovery discovery(platform_.services(), fallbacks);
  DeployCertNoPasswordDialog model(discovery, platform_.environment, "Y", "Chrome");
  desktoptest::whenLoopRuns([] {
    GtkWindow* dialog = findDeployDialog();
    if (dialog == nullptr) return;
    auto* browsers =
        GTK_ICON_VIEW(desktoptest::findDescendant(GTK_WIDGET(dialog), GTK_TYPE_ICON_VIEW));
    ASSERT_NE(browsers, nullptr);
    EXPECT_EQ(gtk_icon_view_get_selection_mode(browsers), GTK_SELECTION_SINGLE);
    // With no password, the dialog shows no entry at all.
    EXPECT_EQ(desktoptest::findDescendant(GTK_WIDGET(dialog), GTK_TYPE_ENTRY), nullptr);
    desktoptest::pumpFor(milliseconds(300));
    EXPECT_FALSE(
        desktoptest::saveScreenshot(desktoptest::xidOf(dialog), "deploy-dialog-no-password")
            .empty());
    // Escape cancels, so runDialog returns false.
    EXPECT_TRUE(robot::pressKeys(desktoptest::xidOf(dialog), {"Escape"}));
  });
  EXPECT_FALSE(ui_->runDialog(model));
}

}  // namespace
}  // namespace valo::gtk
