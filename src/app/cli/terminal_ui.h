#ifndef VALO_APP_CLI_TERMINAL_UI_H_
#define VALO_APP_CLI_TERMINAL_UI_H_

#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <typeinfo>

#include "app/cli/command_line.h"
#include "app/cli/progress_line.h"
#include "platform/ui.h"

namespace valo::cli {

struct TerminalUiOptions {
  // Questions may be put to the user on the input stream (it is a terminal).
  bool interactive = false;
  // The output stream is a terminal: progress is one line redrawn in place.
  bool progressOnTerminal = false;
  // An answer given on the command line; it is used without asking, terminal or not.
  AutoAnswer autoAnswer = AutoAnswer::kNone;
  // Yes to installing the security component (--install-component), which `autoAnswer`
  // never answers.
  bool installComponent = false;
  // Shown before the agreement question when not empty.
  std::string agreementText;
  // The descriptor behind the input stream: passwords are typed without echo when it is
  // a terminal. -1 when there is none.
  int inputFd = -1;
  // Dialog answers by field key ("path", "password", "currentPassword", "newPassword",
  // "browsers" for a choice list: see TerminalUi::kEveryChoice),
  // used without asking; a "confirmation" repeats the password before it. When any is
  // given, the browse question is skipped and a path that has a value keeps it. Answers
  // given in advance are never asked again: a dialog that refuses them, or a message box
  // that follows a dialog answered from them before the next dialog (the operation
  // refused what they gave), ends the operation: that dialog and every later one are
  // cancelled, and refusal() tells why.
  std::map<std::string, std::string> dialogAnswers;
  // When set, the dialogs that name a new file (their browse button picks a folder) take
  // their answers from here instead of dialogAnswers: a renewal reads the current PFX
  // and writes the new one, each with its own path.
  std::optional<std::map<std::string, std::string>> newFileAnswers;
};

// The user interface of the terminal. Everything it shows goes to `out` (standard error,
// so that standard output carries only replies); answers are read from `in`. Message
// boxes are their text; an OK/Cancel question is a y/n prompt whose default is Cancel,
// answered by --yes/--no when given and Cancel when nobody can be asked; the progress
// window is a bar redrawn on one terminal line, or one plain line per update elsewhere.
// Lines stay on the terminal, so nothing waits for them to be read (no pause after a
// step, none after the last one).
// A dialog is a prompt per field, answered by lines of the input, terminal or not.
class TerminalUi : public platform::Ui {
 public:
  // Answers to a choice list besides item numbers and texts: every item (the first one
  // in a single-choice list), or the items the dialog pre-selected.
  static constexpr char kEveryChoice[] = "ALL";
  static constexpr char kKeepPreselection[] = "DEFAULT";

  TerminalUi(std::istream& in, std::ostream& out, TerminalUiOptions options);
  // Ends a progress line left open.
  ~TerminalUi() override;
  TerminalUi(const TerminalUi&) = delete;
  TerminalUi& operator=(const TerminalUi&) = delete;

  platform::MessageResult messageBox(const std::string& text, platform::MessageButtons buttons,
                                     const std::string& caption) override;
  using platform::Ui::messageBox;
  void showProgress(const std::string& title, const std::string& subtitle, int position, int range,
                    const std::string& message) override;
  bool runAgreement() override;
  void showAbout() override;
  // Yes with installComponent; otherwise asked on a terminal when no answer was given in
  // advance, else no.
  bool askToInstall(const std::string& text, const std::string& caption) override;
  bool opensFilesOnDesktop() const override { return false; }
  // A certificate issued and not stored: tells the user to run `valo-cli download`, also
  // when the program is interrupted while one is on its way.
  void issuedCertificate(platform::IssuedCertState state) override;
  // The text, as it is, on lines of its own.
  void showNotice(const std::string& text) override;
  // The title and heading, then: the browse as an optional prompt (an empty line skips
  // it), the path with its current value as the default (an empty line keeps it; with no
  // value it cancels), each rule line, and each password (typed without echo on a
  // terminal; an empty line is an empty password). A leading "~/" in a path is the home
  // folder. The end of the input cancels; a refusal shows its message and asks again.
  bool runDialog(platform::Dialog& dialog) override;

  // Ends the progress line being redrawn, so that whatever comes next on the terminal
  // starts on a line of its own.
  void endProgressLine();

  // Why the answers given in advance were refused (the messages the dialog or the
  // operation showed), once they were; nullopt while they were not.
  const std::optional<std::string>& refusal() const { return refusal_; }

  // The path of the last dialog accepted that has one ("" before any): the file the
  // operation went on to read or write.
  const std::string& lastDialogPath() const { return lastDialogPath_; }

 private:
  // Puts `question` with a [y/N] prompt; true for yes.
  bool ask(const std::string& question);
  // One round of a dialog's prompts; false when the user cancelled. `answeredAll` tells
  // whether every field was answered from dialogAnswers.
  bool askDialogFields(platform::Dialog& dialog, bool& answeredAll);
  // A choice list as numbered lines; false when the input ends.
  bool askChoices(const platform::DialogField& field);
  // The items as numbered lines, the selected ones marked.
  void showChoices(const platform::DialogField& field);
  // Selects the items `answer` names (numbers or texts, separated by ","); false, with the
  // unknown word shown and the selection unchanged, when a word names no item.
  bool pickChoices(const platform::DialogField& field, const std::string& answer);
  // A choice list answered from dialogAnswers: kEveryChoice, kKeepPreselection or what
  // pickChoices() takes.
  bool answerChoices(const platform::DialogField& field, const std::string& answer);
  // The next input line after `prompt`, without its line end; nullopt at the end.
  std::optional<std::string> readAnswer(const std::string& prompt, bool hidden);

  std::istream& in_;
  std::ostream& out_;
  TerminalUiOptions options_;
  ProgressLine progress_;
  bool progressLineOpen_ = false;
  // The dialog last accepted with answers given in advance (its address and type, to
  // recognise it shown again), and the messages shown since.
  const platform::Dialog* answeredDialog_ = nullptr;
  const std::type_info* answeredType_ = nullptr;
  std::string messagesSinceAnswered_;
  bool inDialog_ = false;
  std::string dialogMessages_;
  std::optional<std::string> refusal_;
  std::string lastDialogPath_;
};

}  // namespace valo::cli

#endif  // VALO_APP_CLI_TERMINAL_UI_H_
