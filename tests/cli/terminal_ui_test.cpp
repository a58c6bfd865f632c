#include "app/cli/terminal_ui.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <sstream>
#include <thread>
#include <vector>

#include "pki/pfx_dialogs.h"

namespace valo::cli {
namespace {

using platform::MessageButtons;
using platform::MessageResult;

class TerminalUiTest : public ::testing::Test {
 protected:
  TerminalUi& makeUi(TerminalUiOptions options, const std::string& input = "") {
    in_.clear();
    in_.str(input);
    ui_.emplace(in_, out_, options);
    return *ui_;
  }

  static TerminalUiOptions options(bool interactive, AutoAnswer answer, bool onTerminal = false) {
    TerminalUiOptions result;
    result.interactive = interactive;
    result.autoAnswer = answer;
    result.progressOnTerminal = onTerminal;
    return result;
  }

  MessageResult question(TerminalUi& ui) {
    return ui.messageBox("要繼續嗎?", MessageButtons::kOkCancel, "");
  }

  std::istringstream in_;
  std::ostringstream out_;
  std::optional<TerminalUi> ui_;
};

TEST_F(TerminalUiTest, MessageBoxPrintsItsText) {
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone));
  EXPECT_EQ(ui.messageBox("檔案讀取失敗, 無法讀取檔案"), MessageResult::kOk);
  EXPECT_EQ(out_.str(), "檔案讀取失敗, 無法讀取檔案\n");
}

TEST_F(TerminalUiTest, QuestionsWithoutAnyoneToAskFollowTheCommandLineElseCancel) {
  struct Case {
    bool interactive;
    AutoAnswer answer;
    MessageResult result;
    const char* shown;
  };
  const Case cases[] = {
      {false, AutoAnswer::kNone, MessageResult::kCancel, "要繼續嗎? [y/N] n\n"},
      {false, AutoAnswer::kYes, MessageResult::kOk, "要繼續嗎? [y/N] y\n"},
      {false, AutoAnswer::kNo, MessageResult::kCancel, "要繼續嗎? [y/N] n\n"},
      // An answer on the command line is taken without asking, even on a terminal.
      {true, AutoAnswer::kYes, MessageResult::kOk, "要繼續嗎? [y/N] y\n"},
      {true, AutoAnswer::kNo, MessageResult::kCancel, "要繼續嗎? [y/N] n\n"},
  };
  for (const Case& c : cases) {
    out_.str("");
    // The input would say yes: it must not be read.
    TerminalUi& ui = makeUi(options(c.interactive, c.answer), "y\n");
    EXPECT_EQ(question(ui), c.result) << c.shown;
    EXPECT_EQ(out_.str(), c.shown);
    EXPECT_EQ(ui.runAgreement(), c.result == MessageResult::kOk) << c.shown;
  }
}

// Whether to fetch and install other software is answered by its own option only:
// --yes answers the operation, never this.
TEST_F(TerminalUiTest, TheComponentQuestionTakesOnlyItsOwnOption) {
  struct Case {
    bool interactive;
    AutoAnswer answer;
    bool installComponent;
    bool result;
  };
  const Case cases[] = {
      {false, AutoAnswer::kYes, false, false},  {true, AutoAnswer::kYes, false, false},
      {false, AutoAnswer::kNone, false, false}, {false, AutoAnswer::kNo, true, true},
      {true, AutoAnswer::kNone, false, true},  // asked, and the input says yes
  };
  for (const Case& c : cases) {
    out_.str("");
    TerminalUiOptions given = options(c.interactive, c.answer);
    given.installComponent = c.installComponent;
    TerminalUi& ui = makeUi(given, "y\n");
    EXPECT_EQ(ui.askToInstall("安裝嗎?", "安控元件安裝提示"), c.result)
        << c.interactive << static_cast<int>(c.answer) << c.installComponent;
    EXPECT_EQ(out_.str().rfind("安控元件安裝提示\n安裝嗎? [y/N] ", 0), 0u) << out_.str();
  }
  EXPECT_FALSE(makeUi(options(false, AutoAnswer::kNone)).opensFilesOnDesktop());
}

TEST_F(TerminalUiTest, InteractiveQuestionsReadYesOrNoAndDefaultToCancel) {
  struct Case {
    const char* input;
    MessageResult result;
  };
  const Case cases[] = {
      {"y\n", MessageResult::kOk},         {" YES \n", MessageResult::kOk},
      {"maybe\ny\n", MessageResult::kOk},  {"\n", MessageResult::kCancel},
      {"no\ny\n", MessageResult::kCancel}, {"", MessageResult::kCancel},
      {"what\n", MessageResult::kCancel},
  };
  for (const Case& c : cases) {
    TerminalUi& ui = makeUi(options(true, AutoAnswer::kNone), c.input);
    EXPECT_EQ(question(ui), c.result) << c.input;
  }
}

TEST_F(TerminalUiTest, QuestionShowsItsCaption) {
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone));
  ui.messageBox("開始下載?", MessageButtons::kOkCancel, "安控元件安裝提示");
  EXPECT_EQ(out_.str(), "安控元件安裝提示\n開始下載? [y/N] n\n");
}

TEST_F(TerminalUiTest, ProgressOnATerminalRedrawsOneLineAndEndsItBeforeOtherOutput) {
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone, true));
  ui.showProgress("憑證申請", "", 1, 2, "產生金鑰");
  ui.showProgress("", "", 2, 2, "送出申請");
  EXPECT_EQ(out_.str(),
            "\r憑證申請: [##########----------]  50% 產生金鑰\x1b[K"
            "\r憑證申請: [####################] 100% 送出申請\x1b[K");

  out_.str("");
  ui.messageBox("注意");
  ui.showProgress("", "", 2, 2, "送出申請");
  ui.showProgress("", "", -1, 0, "憑證申請完成");
  EXPECT_EQ(out_.str(),
            "\n注意\n"
            "\r憑證申請: [####################] 100% 送出申請\x1b[K"
            "\r憑證申請: 憑證申請完成\x1b[K\n");
}

TEST_F(TerminalUiTest, ProgressElsewhereWritesOneLinePerUpdate) {
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone, false));
  ui.showProgress("憑證下載", "副標題", 0, 3, "連線中");
  ui.showProgress("", "", 3, 3, "寫入檔案");
  ui.showProgress("", "", -1, 3, "憑證下載完成");
  EXPECT_EQ(out_.str(), "憑證下載: 0% 連線中\n憑證下載: 100% 寫入檔案\n憑證下載: 憑證下載完成\n");
}

TEST_F(TerminalUiTest, AnOpenProgressLineIsEndedWhenTheUiGoes) {
  makeUi(options(false, AutoAnswer::kNone, true)).showProgress("t", "", 0, 1, "m");
  ui_.reset();
  EXPECT_EQ(out_.str().back(), '\n');
}

TEST_F(TerminalUiTest, AboutPrintsCaptionAndVersion) {
  makeUi(options(false, AutoAnswer::kNone)).showAbout();
  EXPECT_EQ(out_.str(), "關於 VALO\nVALO V 1.3\n");
}

// Dialogs answered by lines of piped input: the browse prompt, the path (Enter keeps it),
// then each password.
class TerminalDialogTest : public TerminalUiTest {
 protected:
  static PfxPasswordPolicy eightWithDigit() {
    PfxPasswordPolicy policy;
    policy.prompt = "密碼至少 8 碼, 需包含數字";
    policy.minLength = 8;
    policy.digit = true;
    return policy;
  }
};

TEST_F(TerminalDialogTest, SaveDialogKeepsThePathOnEnterAndAsksAgainAfterARefusal) {
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone),
                          "\n\nabcdefgh\nabcdefgh\n"    // refused: no digit
                          "\n\nabcdefg1\nabcdefg1\n");  // accepted
  SavePfxDialog dialog(eightWithDigit(), "/home/user/NOSK/cert.pfx");
  EXPECT_TRUE(ui.runDialog(dialog));
  EXPECT_EQ(dialog.path, "/home/user/NOSK/cert.pfx");
  EXPECT_EQ(dialog.password, "abcdefg1");
  EXPECT_EQ(dialog.confirmation, "abcdefg1");
  const std::string round =
      "憑證檔儲存資訊\n"
      "請指定憑證儲存資料夾路徑及檔案名稱:\n"
      "瀏覽 請選擇憑證檔儲存資料夾 (Enter 略過): \n"
      "路徑 [/home/user/NOSK/cert.pfx]: \n"
      "密碼至少 8 碼, 需包含數字\n"
      "憑證檔密碼: \n"
      "憑證檔密碼確認: \n";
  EXPECT_EQ(out_.str(), round + "憑證檔密碼必需包含數字\n\n" + round);
  EXPECT_EQ(out_.str().find("abcdefg"), std::string::npos) << "a password was shown";
}

TEST_F(TerminalDialogTest, BrowseHandsTheChoiceToTheModel) {
  struct Case {
    const char* input;
    const char* path;
  };
  // The save dialog keeps the file name under the chosen folder; a typed path wins over
  // the browse; "~/" is the home folder.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
  const Case cases[] = {
      {"/srv/b\n\n\n\n", "/srv/b/cert.pfx"},
      {"/srv/b\n/srv/c/other.pfx\n\n\n", "/srv/c/other.pfx"},
      {"~/備份\n\n\n\n", "~/備份/cert.pfx"},
  };
  for (const Case& c : cases) {
    TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone), c.input);
    SavePfxDialog dialog(PfxPasswordPolicy(), "/home/user/cert.pfx");
    EXPECT_TRUE(ui.runDialog(dialog)) << c.input;
    std::string expected = c.path;
    if (expected.rfind("~/", 0) == 0) expected = home + expected.substr(1);
    EXPECT_EQ(dialog.path, expected) << c.input;
  }
  // A file chooser's choice is the load dialog's path.
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone), "/srv/my.pfx\n\npw\n");
  LoadPfxDialog load("");
  EXPECT_TRUE(ui.runDialog(load));
  EXPECT_EQ(load.path, "/srv/my.pfx");
  EXPECT_EQ(load.password, "pw");
  EXPECT_NE(out_.str().find("瀏覽 PFX File(*.pfx) (Enter 略過): "), std::string::npos);
}

TEST_F(TerminalDialogTest, EmptyPathOrTheEndOfTheInputCancels) {
  const char* inputs[] = {
      "",                  // nothing at all
      "\n\n",              // no path and none to keep
      "\n/srv/a.pfx\n",    // the input ends before the password
      "\n/srv/a.pfx\r\n",  // likewise, with a carriage return
  };
  for (const char* input : inputs) {
    TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone), input);
    LoadPfxDialog dialog("");
    EXPECT_FALSE(ui.runDialog(dialog)) << input;
  }
  // The change dialog refuses an empty new password under a minimum; the input then ends.
  TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone), "\n\nold\n\n\n");
  ChangePfxPasswordDialog change(eightWithDigit(), "/srv/a.pfx");
  EXPECT_FALSE(ui.runDialog(change));
  EXPECT_NE(out_.str().find("密碼長度不足\n"), std::string::npos);
  EXPECT_EQ(change.currentPassword, "old");
}

// A dialog with a list of choices and no browse button, as the deployment dialogs are.
class ChoiceDialog : public platform::Dialog {
 public:
  ChoiceDialog(bool single, std::vector<platform::DialogChoice> items)
      : single_(single), items_(std::move(items)) {}
  std::string title() const override { return "選擇"; }
  std::string heading() const override { return "請選擇目的瀏覽器:"; }
  std::vector<platform::DialogField> fields() override {
    platform::DialogField list{platform::DialogField::Kind::kChoiceList, "browsers", "", nullptr};
    list.choices = &items_;
    list.singleChoice = single_;
    return {list};
  }
  platform::DialogChooser chooser() const override {
    return {platform::DialogChooser::Kind::kNone, "", "", "", ""};
  }
  void chosen(const std::string&) override {}
  bool accept(platform::Ui& ui) const override {
    for (const platform::DialogChoice& item : items_) {
      if (item.selected) return true;
    }
    ui.messageBox("未指定目的瀏覽器");
    return false;
  }
  std::string selected() const {
    std::string names;
    for (const platform::DialogChoice& item : items_) {
      if (item.selected) names += (names.empty() ? "" : ",") + item.text;
    }
    return names;
  }

 private:
  bool single_;
  std::vector<platform::DialogChoice> items_;
};

TEST_F(TerminalDialogTest, ChoiceListsTakeNumbersOrNamesAndKeepTheSelectionOnEnter) {
  struct Case {
    bool single;
    const char* input;
    bool accepted;
    const char* selected;
  };
  const Case cases[] = {
      {false, "3,1\n", true, "Chrome,Firefox"},       // shown in list order
      {false, "Firefox, 2\n", true, "Edge,Firefox"},  // the answer replaces the selection
      {false, "\n", true, "Edge"},                    // Enter keeps the preselection
      {true, "1,3\n", true, "Firefox"},               // one only: the last counts
      {false, "9\n2\n", true, "Edge"},                // an unknown item is asked again
      {false, "", false, "Edge"},                     // the end of the input cancels
  };
  for (const Case& c : cases) {
    out_.str("");
    TerminalUi& ui = makeUi(options(false, AutoAnswer::kNone), c.input);
    ChoiceDialog dialog(c.single,
                        {{"Chrome", "", false}, {"Edge", "", true}, {"Firefox", "", false}});
    EXPECT_EQ(ui.runDialog(dialog), c.accepted) << c.input;
    EXPECT_EQ(dialog.selected(), c.selected) << c.input;
    EXPECT_EQ(out_.str().find("(Enter 略過)"), std::string::npos) << "no browse button to offer";
  }
  EXPECT_NE(out_.str().find("  2) [x] Edge\n"), std::string::npos) << out_.str();
}

// --browsers answers the list without asking; a name the list lacks ends the dialog.
TEST_F(TerminalDialogTest, ChoiceListsAnsweredFromOptions) {
  struct Case {
    bool single;
    const char* answer;
    bool accepted;
    const char* selected;
  };
  const Case cases[] = {
      {false, "ALL", true, "Chrome,Edge,Firefox"},
      {true, "ALL", true, "Chrome"},  // one only: the first listed
      {false, "DEFAULT", true, "Edge"},
      {false, "Firefox,1", true, "Chrome,Firefox"},
      {false, "Opera", false, "Edge"},
      {false, "chrome", false, "Edge"},  // names are compared exactly
  };
  for (const Case& c : cases) {
    out_.str("");
    TerminalUiOptions answered = options(false, AutoAnswer::kNone);
    answered.dialogAnswers = {{"browsers", c.answer}};
    TerminalUi& ui = makeUi(answered, "2\n");  // never read
    ChoiceDialog dialog(c.single,
                        {{"Chrome", "", false}, {"Edge", "", true}, {"Firefox", "", false}});
    EXPECT_EQ(ui.runDialog(dialog), c.accepted) << c.answer;
    EXPECT_EQ(dialog.selected(), c.selected) << c.answer;
    EXPECT_EQ(out_.str().find("選擇 ("), std::string::npos) << c.answer << ": asked";
    if (c.accepted && !c.single && std::string(c.answer) != "DEFAULT") {
      // The list is shown with what the answer chose.
      EXPECT_NE(out_.str().find("  1) [x] Chrome\n"), std::string::npos) << out_.str();
    }
  }
  EXPECT_NE(out_.str().find("沒有這個選項: chrome\n"), std::string::npos) << out_.str();
}

// On a terminal the password is typed without echo, and the echo comes back afterwards.
TEST_F(TerminalDialogTest, PasswordsOnATerminalAreNotEchoed) {
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  __gnu_cxx::stdio_filebuf<char> buffer(slave, std::ios::in);
  std::istream terminal(&buffer);
  TerminalUiOptions options;
  options.inputFd = slave;
  TerminalUi ui(terminal, out_, options);

  // The user answers the browse and path prompts, then types the password once the
  // terminal has stopped echoing.
  std::thread user([master] {
    const std::string lines = "\n\n";
    EXPECT_EQ(write(master, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
    termios mode{};
    for (int i = 0; i < 500; ++i) {
      if (tcgetattr(master, &mode) == 0 && (mode.c_lflag & ECHO) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string password = "s3cr3t\n";
    EXPECT_EQ(write(master, password.data(), password.size()),
              static_cast<ssize_t>(password.size()));
  });
  LoadPfxDialog dialog("/srv/a.pfx");
  const bool accepted = ui.runDialog(dialog);
  user.join();
  EXPECT_TRUE(accepted);
  EXPECT_EQ(dialog.password, "s3cr3t");

  termios mode{};
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  EXPECT_NE(mode.c_lflag & ECHO, 0u) << "the echo did not come back";
  std::string echoed(4096, '\0');
  fcntl(master, F_SETFL, O_NONBLOCK);
  const ssize_t got = read(master, echoed.data(), echoed.size());
  echoed.resize(got > 0 ? static_cast<size_t>(got) : 0);
  EXPECT_EQ(echoed.find("s3cr3t"), std::string::npos) << "the terminal showed the password";
  close(master);
}

// Answers from the command line fill the fields without asking; answers that are refused
// (by the dialog, or by the operation after it) end the operation with the reason instead
// of looping or asking someone who may not be there.
TEST_F(TerminalDialogTest, AnswersFromOptionsAreUsedOnceRefusedNeverAgain) {
  TerminalUiOptions answered = options(false, AutoAnswer::kNone);
  answered.dialogAnswers = {{"password", "abcdefg1"}, {"newPassword", "zyxwvut9"}};
  ChangePfxPasswordDialog change(eightWithDigit(), "/home/user/NOSK/cert.pfx");
  answered.dialogAnswers["currentPassword"] = "old12345";
  TerminalUi& changeUi = makeUi(answered, "");
  EXPECT_TRUE(changeUi.runDialog(change));
  EXPECT_EQ(change.path, "/home/user/NOSK/cert.pfx");
  EXPECT_EQ(change.currentPassword, "old12345");
  EXPECT_EQ(change.newPassword, "zyxwvut9");
  EXPECT_EQ(change.confirmation, "zyxwvut9");
  EXPECT_EQ(out_.str().find("12345"), std::string::npos) << "a password was shown";

  EXPECT_FALSE(changeUi.refusal().has_value());

  // Refused by the policy: cancelled at once rather than asked again, with its message.
  answered.dialogAnswers = {{"password", "short"}};
  SavePfxDialog save(eightWithDigit(), "/home/user/NOSK/cert.pfx");
  TerminalUi& saveUi = makeUi(answered, "\n/typed.pfx\nabcdefg1\nabcdefg1\n");
  EXPECT_FALSE(saveUi.runDialog(save));
  EXPECT_EQ(saveUi.refusal(), std::optional<std::string>("密碼長度不足"));

  // The operation refused what they gave (its message, then a dialog): that dialog and
  // every later one are cancelled, though a user could type at the input.
  answered.dialogAnswers = {{"password", "wrong"}};
  TerminalUi& loadUi = makeUi(answered, "\n/typed.pfx\ntyped\n\n/typed.pfx\ntyped\n");
  LoadPfxDialog first("/home/user/NOSK/cert.pfx");
  EXPECT_TRUE(loadUi.runDialog(first));
  EXPECT_EQ(first.password, "wrong");
  loadUi.messageBox("憑證檔密碼錯誤, 請重新輸入憑證檔密碼");
  LoadPfxDialog second("/home/user/NOSK/cert.pfx");
  EXPECT_FALSE(loadUi.runDialog(second));
  EXPECT_EQ(second.password, "");
  EXPECT_FALSE(loadUi.runDialog(second));
  EXPECT_EQ(loadUi.refusal(), std::optional<std::string>("憑證檔密碼錯誤, 請重新輸入憑證檔密碼"));

  // The same dialog shown again with no word of why is a refusal too.
  TerminalUi& silentUi = makeUi(answered, "");
  LoadPfxDialog silent("/home/user/NOSK/cert.pfx");
  EXPECT_TRUE(silentUi.runDialog(silent));
  EXPECT_FALSE(silentUi.runDialog(silent));
  ASSERT_TRUE(silentUi.refusal().has_value());

  // A message after an answered dialog that ends the operation without another dialog
  // refuses nothing; a different dialog after an answered one is answered too.
  answered.dialogAnswers = {{"password", "abcdefg1"}};
  TerminalUi& renewUi = makeUi(answered, "");
  LoadPfxDialog load("/home/user/NOSK/old.pfx");
  SavePfxDialog saveNew(eightWithDigit(), "/home/user/NOSK/new.pfx");
  EXPECT_TRUE(renewUi.runDialog(load));
  EXPECT_TRUE(renewUi.runDialog(saveNew));
  EXPECT_EQ(saveNew.password, "abcdefg1");
  renewUi.messageBox("<54701>回報失敗");
  EXPECT_FALSE(renewUi.refusal().has_value());
}

}  // namespace
}  // namespace valo::cli
