#ifndef VALO_PLATFORM_SCRIPTED_UI_H_
#define VALO_PLATFORM_SCRIPTED_UI_H_

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui.h"

namespace valo::platform {

// Answers handed out in order; the fallback when none is left.
template <typename Answer>
class AnswerQueue {
 public:
  explicit AnswerQueue(Answer fallback) : fallback_(fallback) {}
  void push(Answer answer) { answers_.push_back(answer); }
  // The next answer, or the fallback; `scripted` tells which.
  Answer next(bool& scripted) {
    scripted = !answers_.empty();
    if (!scripted) return fallback_;
    Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }
  size_t remaining() const { return answers_.size(); }

 private:
  std::deque<Answer> answers_;
  Answer fallback_;
};

// A user interface without a user, for tests and scripted runs: it answers from queues
// filled in advance and records everything it was asked.
//
// Unscripted answers are the ones that change nothing: an OK/Cancel message box answers
// Cancel and the agreement is declined. OK-only message boxes answer OK and take nothing
// from the queue. Each record notes whether its answer was scripted, so a test can tell
// a question it did not expect.
class ScriptedUi : public Ui {
 public:
  struct MessageBoxCall {
    std::string text;
    MessageButtons buttons;
    std::string caption;
    MessageResult answer;
    bool scripted;
  };
  struct ProgressCall {
    std::string title;
    std::string subtitle;
    int position;
    int range;
    std::string message;
    bool operator==(const ProgressCall&) const = default;
  };
  struct AgreementCall {
    bool accepted;
    bool scripted;
  };

  // One round of the user in a dialog: pick `choice` with the browse button (when set),
  // type `values` into the fields named, then press OK (`ok`) or Cancel. A round whose OK
  // the dialog refuses leaves it open for the next round. For a choice list the value
  // names the items to leave selected, separated by ",", clicked in that order: every
  // other item is deselected, texts of no item are ignored, and in a single-choice list
  // the last item clicked is the one selected.
  struct DialogAnswer {
    std::optional<std::string> choice;
    std::map<std::string, std::string> values;
    bool ok = true;
  };
  // A dialog as it was shown: its title and every field's value when it opened (for a
  // choice list, the texts of the selected items joined by ",").
  struct DialogCall {
    std::string title;
    std::map<std::string, std::string> initialValues;
    bool accepted;
    bool scripted;  // false when it ran out of rounds and was cancelled
  };

  ScriptedUi();

  // Answers for the coming OK/Cancel message boxes and agreements, in order.
  void queueMessageBoxAnswer(MessageResult answer) { messageBoxAnswers_.push(answer); }
  void queueAgreementAnswer(bool accept) { agreementAnswers_.push(accept); }
  // Rounds for the coming dialogs, in order; a dialog with none left is cancelled.
  void queueDialogAnswer(DialogAnswer answer) { dialogAnswers_.push_back(std::move(answer)); }

  using Ui::messageBox;
  MessageResult messageBox(const std::string& text, MessageButtons buttons,
                           const std::string& caption) override;
  void showProgress(const std::string& title, const std::string& subtitle, int position, int range,
                    const std::string& message) override;
  // Nothing is on screen, so nothing waits; the pause asked for is recorded.
  void pauseForReader(std::chrono::milliseconds duration) override { pauses_.push_back(duration); }
  bool runAgreement() override;
  void showAbout() override;
  bool runDialog(Dialog& dialog) override;
  bool opensFilesOnDesktop() const override { return opensFilesOnDesktop_; }
  void issuedCertificate(IssuedCertState state) override;
  // Every state told, in order.
  const std::vector<IssuedCertState>& issuedCertStates() const { return issuedCertStates_; }
  // Plays a front end without a desktop (the terminal) when false; true at first.
  void setOpensFilesOnDesktop(bool opens) { opensFilesOnDesktop_ = opens; }
  void showNotice(const std::string& text) override;

  // The texts of every notice, in order (kept apart from the message boxes).
  const std::vector<std::string>& notices() const { return notices_; }
  const std::vector<MessageBoxCall>& messageBoxes() const { return messageBoxes_; }
  // The texts of every message box, in order.
  std::vector<std::string> messageTexts() const;
  const std::vector<ProgressCall>& progressCalls() const { return progressCalls_; }
  // Every reading pause the operations asked for, in order.
  const std::vector<std::chrono::milliseconds>& pauses() const { return pauses_; }
  const std::vector<AgreementCall>& agreementCalls() const { return agreementCalls_; }
  int aboutCount() const { return aboutCount_; }
  const std::vector<DialogCall>& dialogCalls() const { return dialogCalls_; }
  // Every call of any kind in order, one line each, e.g. "messageBox: <text>",
  // "progress: <title>|<subtitle>|<position>|<range>|<message>", "agreement", "about",
  // "dialog: <title>", "notice: <text>".
  const std::vector<std::string>& transcript() const { return transcript_; }
  // Answers queued but not asked for.
  size_t unusedAnswers() const;

 private:
  AnswerQueue<MessageResult> messageBoxAnswers_;
  AnswerQueue<bool> agreementAnswers_;
  std::deque<DialogAnswer> dialogAnswers_;
  std::vector<DialogCall> dialogCalls_;
  std::vector<MessageBoxCall> messageBoxes_;
  std::vector<ProgressCall> progressCalls_;
  std::vector<AgreementCall> agreementCalls_;
  std::vector<std::chrono::milliseconds> pauses_;
  int aboutCount_ = 0;
  bool opensFilesOnDesktop_ = true;
  std::vector<IssuedCertState> issuedCertStates_;
  std::vector<std::string> notices_;
  std::vector<std::string> transcript_;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_SCRIPTED_UI_H_
