/*
 * Puts the platform user interface on a pair of streams: messages and prompts are written to the
 * output, answers are read from the input, and answers from the command line take the place of
 * questions. runDialog drives rounds of askDialogFields, which fill each field from the answers
 * given in advance or from a prompt, and then lets the dialog accept them. A dialog answered fully
 * in advance is remembered by its address and type, together with the message boxes shown after
 * it, so that a refused set of answers ends the operation with refusal_ set instead of being asked
 * again. Every other kind of output first closes an open progress line, so that it starts on a
 * line of its own.
 */
#include "app/cli/terminal_ui.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "app/cli/argument_input.h"
#include "app/cli/interrupt_notice.h"
#include "app/cli/terminal_text.h"
#include "core/text_util.h"
#include "session/sys_config.h"

namespace valo::cli {
namespace {

// Erases from the cursor to the end of the line, so a shorter redraw leaves no remnant.
constexpr char kEraseToEndOfLine[] = "\x1b[K";

// Only ASCII letters change; the bytes of multi-byte characters are kept, so a non-ASCII answer
// never matches y or n.
std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return text;
}

// What a shell would make of a path typed at the prompt: "~/" is the home folder.
std::string expandHome(const std::string& path) {
  const char* home = std::getenv("HOME");
  // Neither "~" alone nor "~name/" is expanded; with HOME "/home/a", "~/x.pfx" becomes
  // "/home/a/x.pfx", because substr(1) keeps the slash.
  if (home == nullptr || *home == '\0' || path.rfind("~/", 0) != 0) return path;
  return std::string(home) + path.substr(1);
}

}  // namespace

TerminalUi::TerminalUi(std::istream& in, std::ostream& out, TerminalUiOptions options)
    : in_(in), out_(out), options_(std::move(options)) {}

TerminalUi::~TerminalUi() { endProgressLine(); }

void TerminalUi::endProgressLine() {
  // Does nothing when no line is open, so every output method can call it first.
  if (!progressLineOpen_) return;
  out_ << '\n' << std::flush;
  progressLineOpen_ = false;
}

platform::MessageResult TerminalUi::messageBox(const std::string& text,
                                               platform::MessageButtons buttons,
                                               const std::string& caption) {
  endProgressLine();
  // Only OK boxes are recorded: inside a dialog's accept() into dialogMessages_, or after a dialog
  // answered in advance into messagesSinceAnswered_; runDialog reads both to decide a refusal.
  if (buttons == platform::MessageButtons::kOk) {
    // Kept in case the answers given in advance turn out to be refused: these are why.
    std::string& kept = inDialog_ ? dialogMessages_ : messagesSinceAnswered_;
    if (inDialog_ || answeredDialog_ != nullptr) {
      kept += (kept.empty() ? "" : "\n") + trimWhiteSpace(text);
    }
    // Line breaks are kept for multi-line messages, while other control characters are still
    // escaped.
    out_ << terminalSafe(text, true) << '\n' << std::flush;
    return platform::MessageResult::kOk;
  }
  if (!caption.empty()) out_ << terminalSafe(caption, true) << '\n';
  // Any other set of buttons becomes a y/N question, and yes maps to OK.
  return ask(text) ? platform::MessageResult::kOk : platform::MessageResult::kCancel;
}

void TerminalUi::showNotice(const std::string& text) {
  endProgressLine();
  out_ << text << '\n' << std::flush;
}

void TerminalUi::showProgress(const std::string& title, const std::string& /*subtitle*/,
                              int position, int range, const std::string& message) {
  if (position >= 0) {
    progress_.update(title, position, range, message);
    if (options_.progressOnTerminal) {
      // '\r' returns to the start of the line so the new bar overwrites the old one.
      out_ << '\r' << progress_.barLine() << kEraseToEndOfLine << std::flush;
      progressLineOpen_ = true;
    } else {
      out_ << progress_.plainLine() << '\n' << std::flush;
    }
    return;
  }
  // A negative position ends the progress display.
  progress_.finish(message);
  if (options_.progressOnTerminal) {
    out_ << '\r' << progress_.finalLine() << kEraseToEndOfLine << '\n' << std::flush;
    progressLineOpen_ = false;
  } else {
    out_ << progress_.finalLine() << '\n' << std::flush;
  }
}

bool TerminalUi::runAgreement() {
  endProgressLine();
  if (!options_.agreementText.empty()) out_ << options_.agreementText << '\n';
  return ask("我同意以上用戶約定條款");
}

bool TerminalUi::askToInstall(const std::string& text, const std::string& caption) {
  endProgressLine();
  if (!caption.empty()) out_ << caption << '\n';
  if (options_.installComponent) {
    // The answer is printed after the prompt, so the output shows what was decided.
    out_ << text << " [y/N] y\n" << std::flush;
    return true;
  }
  // --yes answers the operation; whether to fetch and install other software is the
  // user's own question.
  if (options_.autoAnswer != AutoAnswer::kNone || !options_.interactive) {
    out_ << text << " [y/N] n\n" << std::flush;
    return false;
  }
  return ask(text);
}

void TerminalUi::issuedCertificate(platform::IssuedCertState state) {
  static constexpr char kInterrupted[] =
      "\n主機可能已核發憑證, 但憑證尚未儲存到您的電腦。\n請執行 valo-cli download 下載憑證。\n";
  // The interrupt notice stands only while a request is in flight; every other state clears it,
  // and the last two print their own message.
  switch (state) {
    case platform::IssuedCertState::kRequested:
      setInterruptNotice(kInterrupted);
      return;
    case platform::IssuedCertState::kSettled:
      setInterruptNotice(nullptr);
      return;
    case platform::IssuedCertState::kNotStored:
      setInterruptNotice(nullptr);
      endProgressLine();
      out_ << "主機已核發憑證, 但憑證尚未儲存到您的電腦。\n請執行 valo-cli download 下載憑證。\n"
           << std::flush;
      return;
    case platform::IssuedCertState::kReplyLost:
      setInterruptNotice(nullptr);
      endProgressLine();
      out_ << "未收到主機的回覆, 主機可能已核發憑證。\n請執行 valo-cli download 下載憑證。\n"
           << std::flush;
      return;
  }
}

void TerminalUi::showAbout() {
  endProgressLine();
  out_ << "關於 VALO\n"
       << "VALO V " << kClientVersion << '\n'
       << std::flush;
}

bool TerminalUi::runDialog(platform::Dialog& dialog) {
  endProgressLine();
  // Once a refusal is recorded, this and every later dialog is cancelled without a prompt.
  if (refusal_) return false;
  if (answeredDialog_ != nullptr) {
    // The operation showed why it could not use what the last answered dialog gave, or
    // shows that same dialog again: the answers will not do, and nobody is to be asked
    // in their place.
    const bool again = answeredDialog_ == &dialog && *answeredType_ == typeid(dialog);
    if (!messagesSinceAnswered_.empty() || again) {
      // The operation's own messages are the preferred reason; without any, the dialog's title and
      // heading stand in.
      refusal_ = !messagesSinceAnswered_.empty() ? messagesSinceAnswered_
                                                 : dialog.title() + ": " + dialog.heading();
      answeredDialog_ = nullptr;
      return false;
    }
  }
  // Messages are tracked only relative to the dialog answered most recently.
  answeredDialog_ = nullptr;
  messagesSinceAnswered_.clear();
  bool answeredAll = false;
  // Each round prompts and then tries accept(); a round that was typed and refused asks again,
  // since accept() has already shown its messages.
  while (askDialogFields(dialog, answeredAll)) {
    // While this is set, messageBox gathers accept()'s messages into dialogMessages_.
    inDialog_ = true;
    dialogMessages_.clear();
    const bool accepted = dialog.accept(*this);
    inDialog_ = false;
    if (accepted) {
      for (const platform::DialogField& field : dialog.fields()) {
        // When a dialog has several path fields, the last one in field order is the one kept.
        if (field.kind == platform::DialogField::Kind::kPath) lastDialogPath_ = *field.value;
      }
      // Only a dialog answered entirely in advance is remembered, so typed answers do not make
      // later messages count as refusals.
      if (answeredAll) {
        answeredDialog_ = &dialog;
        answeredType_ = &typeid(dialog);
      }
      return true;
    }
    // The same answers would be refused again.
    if (answeredAll) {
      // This sets refusal_ even when accept() showed no message, since an empty string still fills
      // the optional.
      refusal_ = dialogMessages_;
      return false;
    }
  }
  return false;
}

bool TerminalUi::askDialogFields(platform::Dialog& dialog, bool& answeredAll) {
  using Kind = platform::DialogField::Kind;
  out_ << dialog.title() << '\n' << dialog.heading() << '\n';
  // A folder chooser marks a dialog that names a new file, and such a dialog takes newFileAnswers
  // when those are set.
  const bool newFile = dialog.chooser().kind == platform::DialogChooser::Kind::kFolder;
  const auto& answers =
      newFile && options_.newFileAnswers ? *options_.newFileAnswers : options_.dialogAnswers;
  // Any answer given in advance suppresses the browse question.
  bool browseOffered = !answers.empty();
  // Starts true only when answers exist; any field that has to be prompted, rule lines apart,
  // turns it false.
  answeredAll = !answers.empty();
  const std::string* previousPassword = nullptr;
  for (const platform::DialogField& field : dialog.fields()) {
    const std::string key = field.key;
    const auto given = answers.find(key);
    // The confirmation copies only a password taken from the answers just before it; a prompted
    // field in between resets previousPassword.
    if (field.kind == Kind::kPassword && key == "confirmation" && previousPassword != nullptr) {
      *field.value = *previousPassword;
      continue;
    }
    // A field with a value slot takes its answer as text.
    if (given != answers.end() && field.value != nullptr) {
      *field.value = given->second;
      if (field.kind == Kind::kPassword) previousPassword = &given->second;
      continue;
    }
    if (given != answers.end() && field.kind == Kind::kChoiceList) {
      // An item the answer names that is not listed ends the dialog: a script that named
      // a browser this computer lacks should not get another one.
      if (!answerChoices(field, given->second)) {
        refusal_ = "沒有這個選項: " + given->second;
        return false;
      }
      showChoices(field);  // what was chosen, as the user would have seen it
      continue;
    }
    // With answers given in advance, a path that already has a value keeps it without a prompt.
    if (field.kind == Kind::kPath && !answers.empty() && !field.value->empty()) continue;
    // Rule lines are only displayed, so they do not count as unanswered.
    if (field.kind != Kind::kRule) answeredAll = false;
    previousPassword = nullptr;
    switch (field.kind) {
      case Kind::kRule:
        if (!field.value->empty()) out_ << terminalSafe(*field.value, true) << '\n';
        break;
      case Kind::kPath: {
        const platform::DialogChooser chooser = dialog.chooser();
        // The browse question is put at most once per round, and only when the dialog has a
        // chooser.
        if (!browseOffered && chooser.kind != platform::DialogChooser::Kind::kNone) {
          browseOffered = true;
          const std::string what = !chooser.title.empty() ? chooser.title : chooser.filterName;
          std::optional<std::string> choice =
              readAnswer(chooser.label + " " + what + " (Enter 略過): ", false);
          if (!choice) return false;
          // An empty line skips the browse step.
          if (!choice->empty()) dialog.chosen(expandHome(*choice));
        }
        std::string prompt = field.label.empty() ? "路徑" : field.label;
        if (!field.value->empty()) prompt += " [" + *field.value + "]";
        std::optional<std::string> path = readAnswer(prompt + ": ", false);
        if (!path) return false;
        if (path->empty()) {
          // An empty line keeps the current value; with no current value it cancels the dialog.
          if (field.value->empty()) return false;
        } else {
          *field.value = expandHome(*path);
        }
        break;
      }
      case Kind::kPassword: {
        // An empty line is accepted as an empty password.
        std::optional<std::string> password = readAnswer(field.label + " ", true);
        if (!password) return false;
        *field.value = *password;
        break;
      }
      case Kind::kChoiceList:
        if (!askChoices(field)) return false;
        break;
    }
  }
  return true;
}

bool TerminalUi::askChoices(const platform::DialogField& field) {
  const std::vector<platform::DialogChoice>& choices = *field.choices;
  showChoices(field);
  std::string current;
  for (size_t i = 0; i < choices.size(); ++i) {
    // The 1-based numbers of the items already selected become the default shown, for example
    // "[1,3]".
    if (choices[i].selected) current += (current.empty() ? "" : ",") + std::to_string(i + 1);
  }
  const std::string how = field.singleChoice ? "編號" : "編號, 以逗號分隔";
  std::optional<std::string> answer = readAnswer(
      "選擇 (" + how + ")" + (current.empty() ? "" : " [" + current + "]") + ": ", false);
  if (!answer) return false;
  if (answer->empty()) return true;  // Enter keeps the selection shown
  // An unknown word shows the list again and asks again, until a valid answer arrives or the input
  // ends.
  if (!pickChoices(field, *answer)) return askChoices(field);
  return true;
}

void TerminalUi::showChoices(const platform::DialogField& field) {
  const std::vector<platform::DialogChoice>& choices = *field.choices;
  if (!field.label.empty()) out_ << field.label << '\n';
  for (size_t i = 0; i < choices.size(); ++i) {
    out_ << "  " << (i + 1) << ") " << (choices[i].selected ? "[x] " : "[ ] ")
         << terminalSafe(choices[i].text) << '\n';
  }
}

bool TerminalUi::pickChoices(const platform::DialogField& field, const std::string& answer) {
  std::vector<platform::DialogChoice>& choices = *field.choices;
  // Numbers or the items' own texts, in the order given; in a single-choice list the
  // last one counts, as the last click would.
  std::vector<bool> picked(choices.size(), false);
  std::stringstream words(answer);
  std::string word;
  while (std::getline(words, word, ',')) {
    word = trimWhiteSpace(word);
    if (word.empty()) continue;
    // choices.size() means that no item matched; when several items match a word, the last one
    // wins.
    size_t index = choices.size();
    for (size_t i = 0; i < choices.size(); ++i) {
      if (word == std::to_string(i + 1) || word == choices[i].text) index = i;
    }
    if (index == choices.size()) {
      out_ << "沒有這個選項: " << word << '\n';
      return false;
    }
    // In a single-choice list the earlier picks are cleared, so the last word counts.
    if (field.singleChoice) picked.assign(choices.size(), false);
    picked[index] = true;
  }
  // The selection is applied only after every word has matched, so a bad word leaves it unchanged.
  for (size_t i = 0; i < choices.size(); ++i) choices[i].selected = picked[i];
  return true;
}

bool TerminalUi::answerChoices(const platform::DialogField& field, const std::string& answer) {
  std::vector<platform::DialogChoice>& choices = *field.choices;
  if (answer == kKeepPreselection) return true;
  if (answer == kEveryChoice) {
    // One item is all a single-choice list can take: the first listed.
    for (size_t i = 0; i < choices.size(); ++i) {
      // For example, with three items in a single-choice list, only the first is selected.
      choices[i].selected = !field.singleChoice || i == 0;
    }
    return true;
  }
  return pickChoices(field, answer);
}

std::optional<std::string> TerminalUi::readAnswer(const std::string& prompt, bool hidden) {
  out_ << prompt << std::flush;
  const bool terminal = options_.inputFd >= 0 && isatty(options_.inputFd) != 0;
  // On a terminal the typed line, or the line end after a hidden one, ends the prompt's
  // line; input from elsewhere is not shown, so the line is ended here.
  std::optional<std::string> line;
  if (hidden) {
    line = readArgumentLine(in_, options_.inputFd, out_, "");
  } else {
    std::string text;
    if (std::getline(in_, text)) {
      // A trailing carriage return is dropped, so input with CRLF line ends matches too.
      if (!text.empty() && text.back() == '\r') text.pop_back();
      line = std::move(text);
    }
  }
  if (!terminal) out_ << '\n' << std::flush;
  return line;
}

bool TerminalUi::ask(const std::string& question) {
  out_ << question << " [y/N] ";
  switch (options_.autoAnswer) {
    case AutoAnswer::kYes:
      out_ << "y\n" << std::flush;
      return true;
    case AutoAnswer::kNo:
      out_ << "n\n" << std::flush;
      return false;
    case AutoAnswer::kNone:
      break;
  }
  if (!options_.interactive) {
    // Nobody can answer: take the default, and say so in the output.
    out_ << "n\n" << std::flush;
    return false;
  }
  out_ << std::flush;
  std::string answer;
  // Any word other than y, yes, n, no or an empty line prompts again, and the end of the input
  // answers no.
  while (std::getline(in_, answer)) {
    answer = lowerAscii(trimWhiteSpace(answer));
    if (answer == "y" || answer == "yes") return true;
    if (answer.empty() || answer == "n" || answer == "no") return false;
    out_ << "[y/N] " << std::flush;
  }
  out_ << '\n' << std::flush;
  return false;
}

}  // namespace valo::cli
