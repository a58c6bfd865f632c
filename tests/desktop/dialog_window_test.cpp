// The program's dialog models in their GTK window, run in this process on the private X
// display through GtkUi::runDialog: typed values, refusals, Cancel and the choosers.
#include "app/gtk/dialog_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk/branding.h"
#include "app/gtk/gtk_ui.h"
#include "desktop/display.h"
#include "desktop/in_process.h"
#include "desktop/process.h"
#include "desktop/watchdog.h"
#include "desktop/x_robot.h"
#include "pki/pfx_dialogs.h"
#include "support/fake_clock.h"

namespace valo::gtk {
namespace {

using desktoptest::milliseconds;
namespace robot = desktoptest::robot;

void findNamed(GtkWidget* widget, gpointer data) {
  auto* search = static_cast<std::pair<const char*, GtkWidget*>*>(data);
  if (search->second != nullptr) return;
  if (g_strcmp0(gtk_widget_get_name(widget), search->first) == 0) {
    search->second = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), findNamed, data);
}

// The widget named `name` in `window` (fields by their key, "browse", "ok", "cancel").
GtkWidget* widgetNamed(GtkWindow* window, const char* name) {
  std::pair<const char*, GtkWidget*> search{name, nullptr};
  gtk_container_forall(GTK_CONTAINER(window), findNamed, &search);
  return search.second;
}

std::string textOf(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) return gtk_button_get_label(GTK_BUTTON(widget));
  return widgetText(widget);
}

// A shown dialog window, as a test script acts on it.
struct ShownDialog {
  GtkWindow* window = nullptr;

  GtkWidget* widget(const char* name) const {
    GtkWidget* found = widgetNamed(window, name);
    EXPECT_NE(found, nullptr) << "no widget " << name;
    return found;
  }
  std::string text(const char* name) const {
    GtkWidget* found = widget(name);
    return found != nullptr ? textOf(found) : std::string();
  }
  void type(const char* name, const std::string& text) const {
    GtkWidget* found = widget(name);
    if (GTK_IS_TEXT_VIEW(found)) {
      gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(found)), text.c_str(), -1);
    } else if (GTK_IS_ENTRY(found)) {
      gtk_entry_set_text(GTK_ENTRY(found), text.c_str());
    } else {
      ADD_FAILURE() << name << " takes no typing";
    }
  }
  void click(const char* name) const {
    GtkWidget* found = widget(name);
    if (found != nullptr) gtk_button_clicked(GTK_BUTTON(found));
  }
  // The text of a message box.
  std::string message() const {
    gchar* text = nullptr;
    g_object_get(window, "text", &text, nullptr);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    return result;
  }
  void screenshot(const std::string& name) const {
    desktoptest::pumpFor(milliseconds(300));  // let it draw before the picture
    EXPECT_FALSE(desktoptest::saveScreenshot(desktoptest::xidOf(window), name).empty());
  }
};

// Runs `script` on the window captioned `caption` as soon as it is shown and no window
// captioned `gone` is (a message box whose answer must first reach the code behind it).
// The script runs from the main loop without waiting in it, so the modal loop that is
// running can end as soon as the script returns; a script that never comes closes every
// dialog after ten seconds so the test can go on.
void onDialog(const std::string& caption, std::function<void(const ShownDialog&)> script,
              const std::string& gone = "") {
  struct Pending {
    std::string caption;
    std::function<void(const ShownDialog&)> script;
    std::string gone;
    int triesLeft;
  };
  auto* pending = new Pending{caption, std::move(script), gone, 200};
  g_timeout_add(
      50,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Pending*>(data);
        GtkWindow* window = desktoptest::findToplevel(pending->caption);
        if (window != nullptr && !gtk_widget_get_mapped(GTK_WIDGET(window))) window = nullptr;
        const bool blocked =
            !pending->gone.empty() && desktoptest::findToplevel(pending->gone) != nullptr;
        if (window == nullptr || blocked) {
          if (--pending->triesLeft > 0) return G_SOURCE_CONTINUE;
          ADD_FAILURE() << "no window captioned " << pending->caption;
          desktoptest::closeShownWindows();
        } else {
          pending->script(ShownDialog{window});
        }
        delete pending;
        return G_SOURCE_REMOVE;
      },
      pending);
}

// GLib drops its first table of names (quarks) on purpose when the table grows, which the
// file chooser's many names make it do, and the leak checker cannot tell that from a leak
// of ours: under it the PFX file's path is typed instead of chosen.
#ifdef __SANITIZE_ADDRESS__
constexpr bool kLeakCheckerOn = true;
#else
constexpr bool kLeakCheckerOn = false;
#endif

class DialogWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!desktoptest::initGtk(reason))
      GTEST_SKIP() << "no desktop for the window tests: " << reason;
    if (!desktoptest::haveProgram("xdotool") || !desktoptest::haveProgram("import")) {
      GTEST_SKIP() << "xdotool and ImageMagick's import are needed to play the user";
    }
    web_ = std::make_unique<WebHost>(false);
    ui_ = std::make_unique<GtkUi>(*web_, clock_);
    files_ = desktoptest::TestDesktop::get()->root() + "/dialog-files-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(files_);
  }

  void TearDown() override {
    ui_.reset();
    web_.reset();
    desktoptest::pumpFor(milliseconds(50));
    std::error_code ignored;
    std::filesystem::remove_all(files_, ignored);
  }

  static PfxPasswordPolicy eightWithDigit() {
    PfxPasswordPolicy policy;
    policy.prompt = "密碼長度至少 8 碼, 需包含數字";
    policy.minLength = 8;
    policy.digit = true;
    return policy;
  }

  desktoptest::Watchdog watchdog_{std::chrono::seconds(90)};
  test::FakeClock clock_;
  std::unique_ptr<WebHost> web_;
  std::unique_ptr<GtkUi> ui_;
  std::string files_;
};

TEST_F(DialogWindowTest, SaveDialogShowsTheModelAndStaysOpenUntilItAccepts) {
  SavePfxDialog model(eightWithDigit(), "/home/user/NOSK/cert.pfx");
  bool refusalOverDialog = false;
  bool openAfterRefusal = false;
  std::vector<std::string> messages;
  onDialog(SavePfxDialog::kTitle, [&](const ShownDialog& dialog) {
    EXPECT_TRUE(gtk_window_get_modal(dialog.window));
    EXPECT_EQ(dialog.text("path"), "/home/user/NOSK/cert.pfx");
    EXPECT_EQ(dialog.text("rule"), "密碼長度至少 8 碼, 需包含數字");
    EXPECT_EQ(dialog.text("browse"), "瀏覽");
    EXPECT_EQ(dialog.text("ok"), kOkLabel);
    EXPECT_EQ(dialog.text("cancel"), kCancelLabel);
    for (const char* key : {"password", "confirmation"}) {
      EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(dialog.widget(key)))) << key;
    }
    dialog.type("path", "/home/user/備份/我的憑證.pfx");
    dialog.type("password", "abcdefgh");
    dialog.type("confirmation", "abcdefgh");
    dialog.screenshot("pfx-save-dialog");
    dialog.click("ok");

    // Eight letters: the model refuses in a message box over the dialog.
    GtkWindow* saveWindow = dialog.window;
    onDialog(kProgramCaption, [&, saveWindow](const ShownDialog& box) {
      refusalOverDialog = gtk_window_get_transient_for(box.window) == saveWindow;
      messages.push_back(box.message());
      box.screenshot("pfx-save-dialog-refusal");
      EXPECT_TRUE(robot::pressKeys(desktoptest::xidOf(box.window), {"Return"}));

      // The dialog stays, with what was typed.
      onDialog(
          SavePfxDialog::kTitle,
          [&, saveWindow](const ShownDialog& again) {
            openAfterRefusal = again.window == saveWindow;
            EXPECT_EQ(again.text("password"), "abcdefgh");
            again.type("password", "abcdefg1");
            again.type("confirmation", "abcdefg1");
            again.click("ok");
          },
          kProgramCaption);
    });
  });
  desktoptest::Rescue rescue;
  EXPECT_TRUE(ui_->runDialog(model));
  EXPECT_FALSE(rescue.fired());
  EXPECT_EQ(messages, std::vector<std::string>{"憑證檔密碼必需包含數字\n"});
  EXPECT_TRUE(refusalOverDialog) << "the refusal must stand over the dialog";
  EXPECT_TRUE(openAfterRefusal);
  EXPECT_EQ(model.path, "/home/user/備份/我的憑證.pfx");
  EXPECT_EQ(model.password, "abcdefg1");
  EXPECT_EQ(model.confirmation, "abcdefg1");
  EXPECT_EQ(desktoptest::findToplevel(SavePfxDialog::kTitle), nullptr) << "the window is gone";
}

TEST_F(DialogWindowTest, CancelEscapeAndTheCloseButtonLeaveTheModelAsItWas) {
  enum class How { kCancelButton, kEscape, kCloseButton };
  for (const How how : {How::kCancelButton, How::kEscape, How::kCloseButton}) {
    SCOPED_TRACE(static_cast<int>(how));
    LoadPfxDialog model("/srv/cert.pfx");
    onDialog(LoadPfxDialog::kTitle, [how](const ShownDialog& dialog) {
      dialog.type("path", "/elsewhere.pfx");
      dialog.type("password", "secret");
      const std::string xid = desktoptest::xidOf(dialog.window);
      switch (how) {
        case How::kCancelButton:
          dialog.click("cancel");
          break;
        case How::kEscape:
          EXPECT_TRUE(robot::pressKeys(xid, {"Escape"}));
          break;
        case How::kCloseButton: {
          desktoptest::pumpFor(milliseconds(300));  // laid out and on the X screen
          GtkWidget* close = desktoptest::findCloseButton(dialog.window);
          auto centre = close != nullptr ? desktoptest::centreInWindow(close) : std::nullopt;
          ASSERT_TRUE(centre.has_value()) << "the dialog has no close button";
          // A busy X server may refuse the pointer once; no click has happened then.
          bool clicked = false;
          for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
            clicked = robot::clickAt(xid, centre->first, centre->second);
            if (!clicked) desktoptest::pumpFor(milliseconds(300));
          }
          EXPECT_TRUE(clicked);
          break;
        }
      }
    });
    desktoptest::Rescue rescue;
    EXPECT_FALSE(ui_->runDialog(model));
    EXPECT_FALSE(rescue.fired()) << "the dialog did not close";
    EXPECT_EQ(model.path, "/srv/cert.pfx");
    EXPECT_EQ(model.password, "");
  }
}

TEST_F(DialogWindowTest, KeyboardUserTypesThePasswordAndEnterAccepts) {
  LoadPfxDialog model(files_ + "/cert.pfx");
  onDialog(LoadPfxDialog::kTitle, [](const ShownDialog& dialog) {
    // The path is known: the password has the focus.
    EXPECT_EQ(gtk_window_get_focus(dialog.window), dialog.widget("password"));
    EXPECT_TRUE(
        robot::pressKeys(desktoptest::xidOf(dialog.window), {"p", "a", "s", "s", "1", "Return"}));
  });
  desktoptest::Rescue rescue;
  EXPECT_TRUE(ui_->runDialog(model));
  EXPECT_FALSE(rescue.fired()) << "Enter did not press OK";
  EXPECT_EQ(model.password, "pass1");

  // Enter in the path presses OK too, and adds no line break to the path.
  LoadPfxDialog other("/a.pfx");
  onDialog(LoadPfxDialog::kTitle, [](const ShownDialog& dialog) {
    gtk_widget_grab_focus(dialog.widget("path"));
    EXPECT_TRUE(robot::pressKeys(desktoptest::xidOf(dialog.window), {"End", "x", "Return"}));
  });
  desktoptest::Rescue again;
  EXPECT_TRUE(ui_->runDialog(other));
  EXPECT_FALSE(again.fired());
  EXPECT_EQ(other.path, "/a.pfxx");
}

// Picks `path` in the shown file chooser captioned `title` and accepts it.
void pickInChooser(const std::string& title, const std::string& path, bool folder,
                   std::string* filterName) {
  onDialog(title, [=](const ShownDialog& chooser) {
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.window);
    EXPECT_EQ(gtk_file_chooser_get_action(files),
              folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    if (filterName != nullptr) {
      GtkFileFilter* filter = gtk_file_chooser_get_filter(files);
      *filterName = filter != nullptr ? gtk_file_filter_get_name(filter) : "";
    }
    chooser.screenshot(folder ? "pfx-folder-chooser" : "pfx-file-chooser");
    gtk_file_chooser_select_filename(files, path.c_str());
    const bool selected = desktoptest::pumpUntil(
        [&] {
          gchar* name = gtk_file_chooser_get_filename(files);
          const bool same = name != nullptr && path == name;
          g_free(name);
          return same;
        },
        milliseconds(5000));
    EXPECT_TRUE(selected) << "the chooser did not select " << path;
    gtk_dialog_response(GTK_DIALOG(chooser.window), GTK_RESPONSE_ACCEPT);
  });
}

TEST_F(DialogWindowTest, SaveDialogBrowseKeepsTheTypedFileNameUnderTheChosenFolder) {
  // The chooser is the point here, so it cannot be typed around; GLib's first table of
  // names is allocated while the library loads and dropped when the chooser grows the
  // table, which the leak checker reports. The normal build runs it.
  if (kLeakCheckerOn) GTEST_SKIP() << "the file chooser makes GLib drop its first quark table";
  std::filesystem::create_directories(files_ + "/b");
  SavePfxDialog model(eightWithDigit(), "/home/user/old.pfx");
  onDialog(SavePfxDialog::kTitle, [&](const ShownDialog& dialog) {
    // Typed but not yet taken by the model: the browse handler must see it.
    dialog.type("path", files_ + "/a/typed.pfx");
    pickInChooser(SavePfxDialog::kFolderChooserTitle, files_ + "/b", true, nullptr);
    dialog.click("browse");
    EXPECT_EQ(dialog.text("path"), files_ + "/b/typed.pfx");
    dialog.click("cancel");
  });
  desktoptest::Rescue rescue;
  EXPECT_FALSE(ui_->runDialog(model));
  EXPECT_FALSE(rescue.fired());
  EXPECT_EQ(model.path, files_ + "/b/typed.pfx") << "the chooser's result went to the model";
}

TEST_F(DialogWindowTest, LoadAndChangeDialogsChooseAPfxFile) {
  const std::string file = files_ + "/我的憑證.pfx";
  std::ofstream(file) << "not really a pfx";
  {
    LoadPfxDialog model("");
    std::string filterName;
    std::vector<std::string> messages;
    onDialog(LoadPfxDialog::kTitle, [&](const ShownDialog& dialog) {
      dialog.click("ok");
      // An empty path is refused; the model says so.
      onDialog(kProgramCaption, [&](const ShownDialog& box) {
        messages.push_back(box.message());
        gtk_dialog_response(GTK_DIALOG(box.window), GTK_RESPONSE_OK);
        onDialog(
            LoadPfxDialog::kTitle,
            [&](const ShownDialog& again) {
              if (kLeakCheckerOn) {
                again.type("path", file);
              } else {
                pickInChooser(DialogWindow::kOpenFileTitle, file, false, &filterName);
                again.click("browse");
              }
              EXPECT_EQ(again.text("path"), file);
              again.type("password", "pw");
              again.screenshot("pfx-load-dialog");
              again.click("ok");
            },
            kProgramCaption);
      });
    });
    desktoptest::Rescue rescue;
    EXPECT_TRUE(ui_->runDialog(model));
    EXPECT_FALSE(rescue.fired());
    EXPECT_EQ(messages, std::vector<std::string>{"憑證檔儲存路徑未指定"});
    if (!kLeakCheckerOn) {
      EXPECT_EQ(filterName, kPfxFileFilterName);
    }
    EXPECT_EQ(model.path, file);
    EXPECT_EQ(model.password, "pw");
  }
  {
    ChangePfxPasswordDialog model(eightWithDigit(), file);
    onDialog(ChangePfxPasswordDialog::kTitle, [&](const ShownDialog& dialog) {
      for (const char* key : {"currentPassword", "newPassword", "confirmation"}) {
        EXPECT_FALSE(gtk_entry_get_visibility(GTK_ENTRY(dialog.widget(key)))) << key;
      }
      EXPECT_EQ(dialog.text("rule"), "密碼長度至少 8 碼, 需包含數字");
      dialog.type("currentPassword", "old");
      dialog.type("newPassword", "newpass12");
      dialog.type("confirmation", "newpass12");
      dialog.screenshot("pfx-change-password-dialog");
      dialog.click("ok");
    });
    desktoptest::Rescue rescue;
    EXPECT_TRUE(ui_->runDialog(model));
    EXPECT_FALSE(rescue.fired());
    EXPECT_EQ(model.currentPassword, "old");
    EXPECT_EQ(model.newPassword, "newpass12");
  }
}

}  // namespace
}  // namespace valo::gtk
