/*
 * Implements the scripted user interface: each Ui call is recorded in its own list and as one
 * transcript line, and questions are answered from queues filled in advance. Message boxes and
 * agreements each take one answer from an AnswerQueue, which falls back to its default when empty.
 * Dialogs consume DialogAnswer rounds from a deque until the dialog accepts OK, a round cancels,
 * or the rounds run out. Choice lists are read and written through helpers that join and split the
 * selected item texts on commas.
 */
#include "platform/scripted_ui.h"

namespace valo::platform {
namespace {

// The field's value as a script sees it.
std::string fieldText(const DialogField& field) {
  // Any kind but a choice list reads the value it points at; a choice list joins its selected
  // texts, so selected "A" and "C" give "A,C", and none selected gives the empty text.
  if (field.kind != DialogField::Kind::kChoiceList) return *field.value;
  std::string text;
  for (const DialogChoice& choice : *field.choices) {
    if (!choice.selected) continue;
    if (!text.empty()) text += ',';
    text += choice.text;
  }
  return text;
}

// Clicks the items named in `typed` (separated by ","), as ScriptedUi::DialogAnswer says.
void selectChoices(const DialogField& field, const std::string& typed) {
  // Everything is cleared first, so an item not named in `typed` ends deselected; an empty `typed`
  // selects only items whose text is empty.
  for (DialogChoice& choice : *field.choices) choice.selected = false;
  size_t start = 0;
  // The `<=` reads the piece after the last comma even when it is empty: "A," yields "A", then "",
  // and `start` ends one past the size.
  while (start <= typed.size()) {
    size_t end = typed.find(',', start);
    if (end == std::string::npos) end = typed.size();
    const std::string name = typed.substr(start, end - start);
    for (DialogChoice& choice : *field.choices) {
      if (choice.text != name) continue;
      // Clearing the others before each click is what makes the last matching name win: "A,B"
      // leaves only B.
      if (field.singleChoice) {
        for (DialogChoice& other : *field.choices) other.selected = false;
      }
      choice.selected = true;
    }
    start = end + 1;
  }
}

// Types `typed` into the field.
void typeInto(const DialogField& field, const std::string& typed) {
  if (field.kind == DialogField::Kind::kChoiceList) {
    selectChoices(field, typed);
  } else {
    *field.value = typed;
  }
}

}  // namespace

ScriptedUi::ScriptedUi() : messageBoxAnswers_(MessageResult::kCancel), agreementAnswers_(false) {}

MessageResult ScriptedUi::messageBox(const std::string& text, MessageButtons buttons,
                                     const std::string& caption) {
  MessageResult answer = MessageResult::kOk;
  bool scripted = false;
  // Only OK/Cancel boxes take from the queue; an OK-only box answers kOk and is recorded as
  // unscripted.
  if (buttons == MessageButtons::kOkCancel) answer = messageBoxAnswers_.next(scripted);
  messageBoxes_.push_back(MessageBoxCall{text, buttons, caption, answer, scripted});
  transcript_.push_back("messageBox: " + text);
  return answer;
}

void ScriptedUi::showNotice(const std::string& text) {
  notices_.push_back(text);
  transcript_.push_back("notice: " + text);
}

void ScriptedUi::showProgress(const std::string& title, const std::string& subtitle, int position,
                              int range, const std::string& message) {
  progressCalls_.push_back(ProgressCall{title, subtitle, position, range, message});
  transcript_.push_back("progress: " + title + "|" + subtitle + "|" + std::to_string(position) +
                        "|" + std::to_string(range) + "|" + message);
}

bool ScriptedUi::runAgreement() {
  bool scripted = false;
  const bool accepted = agreementAnswers_.next(scripted);
  agreementCalls_.push_back(AgreementCall{accepted, scripted});
  transcript_.push_back("agreement");
  return accepted;
}

void ScriptedUi::showAbout() {
  ++aboutCount_;
  transcript_.push_back("about");
}

bool ScriptedUi::runDialog(Dialog& dialog) {
  transcript_.push_back("dialog: " + dialog.title());
  // The record is pushed before any round, so its initial values are those from before typing. It
  // is later reached by `index`, because accept() receives this Ui and may push further records.
  DialogCall call{dialog.title(), {}, false, true};
  for (const DialogField& field : dialog.fields()) call.initialValues[field.key] = fieldText(field);
  const size_t index = dialogCalls_.size();
  dialogCalls_.push_back(call);
  while (!dialogAnswers_.empty()) {
    DialogAnswer answer = std::move(dialogAnswers_.front());
    dialogAnswers_.pop_front();
    if (answer.choice) dialog.chosen(*answer.choice);
    for (const DialogField& field : dialog.fields()) {
      auto typed = answer.values.find(field.key);
      if (typed != answer.values.end()) typeInto(field, typed->second);
    }
    // A Cancel round ends the dialog after its typing, with accepted false and scripted true.
    if (!answer.ok) return false;
    // A refused OK loops to the next queued round, with the dialog still holding what was typed.
    if (dialog.accept(*this)) {
      dialogCalls_[index].accepted = true;
      return true;
    }
  }
  // Only reached when the rounds run out without acceptance, which counts as a cancel.
  dialogCalls_[index].scripted = false;
  return false;
}

std::vector<std::string> ScriptedUi::messageTexts() const {
  std::vector<std::string> texts;
  for (const MessageBoxCall& call : messageBoxes_) texts.push_back(call.text);
  return texts;
}

size_t ScriptedUi::unusedAnswers() const {
  return messageBoxAnswers_.remaining() + agreementAnswers_.remaining() + dialogAnswers_.size();
}

void ScriptedUi::issuedCertificate(IssuedCertState state) { issuedCertStates_.push_back(state); }

}  // namespace valo::platform
