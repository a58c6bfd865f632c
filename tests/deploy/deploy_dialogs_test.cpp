// The two deployment dialogs: their browser list, pre-selection and OK checks, run through
// the scripted UI as a user would.
#include "deploy/deploy_dialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "deploy/fake_browsers.h"
#include "support/test_platform.h"

namespace valo::test {
namespace {

using Answer = platform::ScriptedUi::DialogAnswer;

// Each test gets a fresh TestPlatform and a fresh set of fake browsers, so registry edits and
// fallback changes never carry over to the next test.
class DeployDialogsTest : public ::testing::Test {
 protected:
  // Installing all five browsers first means every dialog built with make() lists them unless the
  // test removes them beforehand.
  void SetUp() override {
    browsers_.installAll();
    // Desktop entries of the test's own only, never the machine's.
    platform_.home.setVariable("XDG_DATA_DIRS", platform_.home.path("no-data"));
  }

  // A new BrowserDiscovery is made on each call, so changes a test makes to the fallbacks or the
  // registry before calling are seen by the dialog.
  template <typename DialogType>
  DialogType make(const std::string& flag, const std::string& preselection) {
    BrowserDiscovery discovery(platform_.services(), browsers_.fallbacks());
    return DialogType(discovery, platform_.environment, flag, preselection);
  }
  // Selected choices are joined in list order with commas, and the result is empty when none is
  // selected; for example, Chrome and FireFox selected gives "Chrome,FireFox".
  static std::string selectedNames(const BrowserChoiceDialog& dialog) {
    std::string names;
    for (const auto& choice : dialog.browserChoices()) {
      if (!choice.selected) continue;
      if (!names.empty()) names += ',';
      names += choice.text;
    }
    return names;
  }

  // This member must stay declared before browsers_, because members are initialized in
  // declaration order and browsers_ takes its home, shell and registry.
  TestPlatform platform_;
  FakeBrowsers browsers_{platform_.home.path("browsers"), platform_.shell, platform_.registry};
};

// With "Y", only the first name of the pre-selection counts, so an uninstalled Opera selects
// nothing. With any other flag, every exact name is selected, and the result follows list order.
// "chrome" in lower case and " FireFox" with a leading blank match nothing.
TEST_F(DeployDialogsTest, PreSelection) {
  const struct {
    const char* flag;
    const char* preselection;
    const char* selected;
  } cases[] = {
      {"Y", "Chrome,FireFox", "Chrome"},
      {"Y", "Opera,Chrome", ""},  // only the first piece is tried
      {"y", "Chrome,FireFox", "Chrome,FireFox"},
      {"N", "FireFox,Opera,Chrome", "Chrome,FireFox"},
      {"N", "chrome, FireFox", ""},
      {"N", "", ""},
  };
  for (const auto& c : cases) {
    auto dialog = make<DeployCertNoPasswordDialog>(c.flag, c.preselection);
    EXPECT_EQ(selectedNames(dialog), c.selected) << c.flag << " " << c.preselection;
    // Only an exact "Y" makes the list single-choice; the lowercase "y" still allows several
    // choices.
    EXPECT_EQ(dialog.singleChoice(), std::string(c.flag) == "Y");
  }
}

// The list holds the five installed browsers, with Chrome 64 fourth and FireFox fifth. It is
// followed by a prompt text and the password and confirmation fields.
TEST_F(DeployDialogsTest, ListsEveryInstalledBrowserWithAnIcon) {
  auto dialog = make<DeployCertDialog>("N", "");
  EXPECT_EQ(dialog.title(), "瀏覽器憑證安裝資訊設定");
  const std::vector<platform::DialogField> fields = dialog.fields();
  ASSERT_EQ(fields.size(), 4u);
  ASSERT_EQ(fields[0].kind, platform::DialogField::Kind::kChoiceList);
  ASSERT_EQ(fields[0].choices->size(), 5u);
  EXPECT_EQ((*fields[0].choices)[3].text, "Chrome 64");
  // No desktop entry names the fake program: its own name, for the icon theme.
  EXPECT_EQ((*fields[0].choices)[4].icon, "firefox");
  EXPECT_EQ(*fields[1].value, "請設定憑證保護密碼:");
  EXPECT_EQ(fields[2].label, "憑證密碼:");
  EXPECT_EQ(fields[3].label, "憑證密碼確認:");
}

// The entry's Exec path is not the fake program's path, yet its Icon is used. The Icon comes from
// the [Desktop Entry] group, not from the action group's "other". Chrome, which has no entry,
// keeps its own program name.
TEST_F(DeployDialogsTest, IconFromTheDesktopEntryOfTheProgram) {
  const std::string apps = platform_.home.path("data/applications");
  std::filesystem::create_directories(apps);
  std::ofstream(apps + "/ff.desktop") << "[Desktop Entry]\nName=Firefox\nExec=/opt/ff/firefox %u\n"
                                         "Icon=firefox-esr\n[Desktop Action new]\nIcon=other\n";
  auto dialog = make<DeployCertNoPasswordDialog>("N", "");
  EXPECT_EQ(dialog.browserChoices()[4].icon, "firefox-esr");
  EXPECT_EQ(dialog.browserChoices()[2].icon, "google-chrome");
}

// Three answers are queued. The first two are refused, each with one message; the third closes the
// dialog. The second answer's Chrome stays chosen through the third answer, which leaves out the
// browsers field.
TEST_F(DeployDialogsTest, OkChecksInOrder) {
  auto dialog = make<DeployCertDialog>("N", "");
  // Nothing selected: only that is said, though the passwords differ too.
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", "a"}, {"confirmation", "b"}}});
  // Passwords that differ in the case of one letter.
  platform_.ui.queueDialogAnswer(Answer{
      std::nullopt, {{"browsers", "Chrome"}, {"password", "Secret"}, {"confirmation", "secret"}}});
  // Both empty is a password too.
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", ""}, {"confirmation", ""}}});
  ASSERT_TRUE(platform_.ui.runDialog(dialog));
  EXPECT_EQ(platform_.ui.messageTexts(),
            (std::vector<std::string>{"未指定目的瀏覽器", "瀏覽器憑證密碼與密碼確認不同"}));
  EXPECT_EQ(dialog.password, "");
  EXPECT_EQ(namesOf(dialog.chosenBrowsers()), "Chrome");
}

// The dialog opens with the pre-selection as the browsers field's initial value. Internet Explorer
// is listed before FireFox, so it comes first even though it was named second.
TEST_F(DeployDialogsTest, ChosenBrowsersComeInListOrder) {
  auto dialog = make<DeployCertNoPasswordDialog>("N", "Chrome");
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"browsers", "FireFox,Internet Explorer"}}});
  ASSERT_TRUE(platform_.ui.runDialog(dialog));
  EXPECT_EQ(platform_.ui.dialogCalls()[0].initialValues.at("browsers"), "Chrome");
  const std::vector<BrowserEntry> chosen = dialog.chosenBrowsers();
  EXPECT_EQ(namesOf(chosen), "Internet Explorer,FireFox");
  EXPECT_EQ(chosen[1].path, browsers_.firefox());

  // One choice only: the last click wins.
  auto single = make<DeployCertNoPasswordDialog>("Y", "");
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"browsers", "FireFox,Chrome 64"}}});
  ASSERT_TRUE(platform_.ui.runDialog(single));
  EXPECT_EQ(namesOf(single.chosenBrowsers()), "Chrome 64");
}

// Clearing the fallbacks and deleting SOFTWARE removes every browser, including the registered
// Internet Explorer. An OK naming Chrome is then refused with the no-browser message. Only the
// cancel answer, whose third value is false, ends the dialog. Zero unused answers shows both
// answers were consumed.
TEST_F(DeployDialogsTest, WithoutBrowsersOnlyCancelCloses) {
  browsers_.fallbacks() = BrowserFallbacks{};
  platform_.registry.deleteKey(platform::RegistryRoot::kLocalMachine, "SOFTWARE");
  auto dialog = make<DeployCertNoPasswordDialog>("N", "Chrome");
  EXPECT_TRUE(dialog.browserChoices().empty());
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"browsers", "Chrome"}}});
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {}, false});
  EXPECT_FALSE(platform_.ui.runDialog(dialog));
  EXPECT_EQ(platform_.ui.messageTexts(), std::vector<std::string>{"未指定目的瀏覽器"});
  EXPECT_EQ(platform_.ui.unusedAnswers(), 0u);
}

}  // namespace
}  // namespace valo::test
