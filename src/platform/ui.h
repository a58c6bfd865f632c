#ifndef VALO_PLATFORM_UI_H_
#define VALO_PLATFORM_UI_H_

#include <chrono>
#include <string>

#include "platform/dialog.h"

namespace valo::platform {

enum class MessageButtons { kOk, kOkCancel };
enum class MessageResult { kOk, kCancel };

// Where a certificate the gateway issues to an operation stands.
enum class IssuedCertState {
  kRequested,  // the request is leaving: from now on it may be issued and not stored
  kSettled,    // stored on this computer, or refused by the gateway
  kNotStored,  // issued, and the operation ends without storing it
  kReplyLost,  // the operation ends without the gateway's reply: it may have been issued
};

// What the program asks of its user interface. The desktop window, the terminal and the
// scripted test UI each implement it. Every call is modal: it returns when the user has
// answered.
class Ui {
 public:
  virtual ~Ui() = default;

  // A message box; `caption` empty means the program's own caption.
  virtual MessageResult messageBox(const std::string& text, MessageButtons buttons,
                                   const std::string& caption) = 0;
  MessageResult messageBox(const std::string& text) {
    return messageBox(text, MessageButtons::kOk, std::string());
  }

  // What an operation that went well tells at its end (a deployment's outcome per
  // browser): a message box in the window, lines on the terminal. Unlike a message box it
  // never means that answers given beforehand were refused.
  virtual void showNotice(const std::string& text) { messageBox(text); }

  // The shared progress window: a position of 0 or above shows or updates it (title and
  // subtitle only when not empty), a negative position shows `message` as the final step
  // and hides the window.
  virtual void showProgress(const std::string& title, const std::string& subtitle, int position,
                            int range, const std::string& message) = 0;

  // Gives a person time to read what is on screen before it changes (the login's steps,
  // the update message). Only a front end that shows a window waits; one with nothing on
  // screen (a terminal, a script, a test) returns at once. A wait must not stop the front
  // end from repainting.
  virtual void pauseForReader(std::chrono::milliseconds /*duration*/) {}

  // The user agreement; true only when the user accepted it.
  virtual bool runAgreement() = 0;

  // The about box.
  virtual void showAbout() = 0;

  // A question about installing software besides this program (the security component).
  // Answers given in advance to the operation's questions never answer it: the terminal
  // has an option of its own for it. True for yes.
  virtual bool askToInstall(const std::string& text, const std::string& caption) {
    return messageBox(text, MessageButtons::kOkCancel, caption) == MessageResult::kOk;
  }

  // Whether the user sits at a desktop that opens a file with its handler (the window).
  // Where it does not (the terminal), the user is told where the file is and what to run.
  virtual bool opensFilesOnDesktop() const { return true; }

  // Told as a certificate the gateway issues goes from the request to this computer. On
  // kNotStored and kReplyLost the user is told how to download it (the window's download
  // button, the terminal's `valo-cli download`); a front end that can be interrupted says
  // so too when it is interrupted between kRequested and kSettled.
  virtual void issuedCertificate(IssuedCertState /*state*/) {}

  // Shows `dialog` until the user cancels it or its accept() agrees to OK; true for OK.
  // A front end that cannot show it answers as if the user cancelled.
  virtual bool runDialog(Dialog& /*dialog*/) { return false; }
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_UI_H_
