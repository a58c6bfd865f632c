#ifndef VALO_APP_CLI_TERMINAL_UI_H_
#define VALO_APP_CLI_TERMINAL_UI_H_

#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "app/cli/command_line.h"
#include "app/cli/progress_line.h"
#include "platform/clock.h"
#include "platform/ui.h"

namespace valo::cli {

struct TerminalUiOptions {
  // Questions may be put to the user on the input stream (it is a terminal).
  bool interactive = false;
  // The output stream is a terminal: progress is one line redrawn in place.
  bool progressOnTerminal = false;
  // An answer given on the command line; it is used without asking, terminal or not.
  AutoAnswer autoAnswer = AutoAnswer::kNone;
  // Shown before the agreement question when not empty.
  std::string agreementText;
  // The descriptor behind the input stream: passwords are typed without echo when it is
  // a terminal. -1 when there is none.
  int inputFd = -1;
  // Dialog answers by field key ("path", "password", "currentPassword", "newPassword",
  // "browsers" for a choice list: see TerminalUi::kEveryChoice),
  // used without asking; a "confirmation" repeats the password before it. When any is
  // given, the browse question is skipped and a path that has a value keeps it. A dialog
  // that refuses these answers is cancelled instead of asked again; once a message box
  // has followed a dialog answered from them (the operation refused what they gave), the
  // later dialogs are asked as if there were none, so that nothing loops on them.
  std::map<std::string, std::string> dialogAnswers;
};

// The user interface of the terminal. Everything it shows goes to `out` (standard error,
// so that standard output carries only replies); answers are read from `in`. Message
// boxes are their text; an OK/Cancel question is a y/n prompt whose default is Cancel,
// answered by --yes/--no when given and Cancel when nobody can be asked; the progress
// window is a bar redrawn on one terminal line, or one plain line per update elsewhere.
// A dialog is a prompt per field, answered by lines of the input, terminal or not.
class TerminalUi : public platform::Ui {
 public:
  // Answers to a choice list besides item numbers and texts: every item (the first one
  // in a single-choice list), or the items the dialog pre-selected.
  static constexpr char kEveryChoice[] = "ALL";
  static constexpr char kKeepPreselection[] = "DEFAULT";

  TerminalUi(std::istream& in, std::ostream& out, platform::Clock& clock,
             TerminalUiOptions options);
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
  platform::Clock& clock_;
  TerminalUiOptions options_;
  ProgressLine progress_;
  bool progressLineOpen_ = false;
  bool lastDialogFromAnswers_ = false;
  bool answersRefused_ = false;
};

}  // namespace valo::cli

#endif  // VALO_APP_CLI_TERMINAL_UI_H_
