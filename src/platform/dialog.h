#ifndef VALO_PLATFORM_DIALOG_H_
#define VALO_PLATFORM_DIALOG_H_

#include <string>
#include <vector>

namespace valo::platform {

class Ui;

// One field of a dialog, bound to the model's text.
struct DialogField {
  enum class Kind {
    kPath,      // a multi-line edit
    kPassword,  // a password edit
    kRule,      // a read-only line of text
  };
  Kind kind;
  const char* key;    // how scripts and tests name it: "path", "password", ...
  std::string label;  // shown before it; may be empty
  std::string* value;
};

// What the dialog's browse button chooses.
struct DialogChooser {
  enum class Kind { kFolder, kFile } kind;
  std::string label;          // the button's text
  std::string title;          // of the chooser window; empty for the toolkit's own
  std::string filterName;     // files only: e.g. "PFX File(*.pfx)"
  std::string filterPattern;  // files only: e.g. "*.pfx"
};

// A modal dialog of the program without a toolkit: the model holds the fields and the
// handlers, a view (window, terminal, script) shows the fields, passes the user's choice
// to chosen() and closes with OK only when accept() agrees. accept() shows its own
// refusal through the Ui it is given.
class Dialog {
 public:
  virtual ~Dialog() = default;
  virtual std::string title() const = 0;
  virtual std::string heading() const = 0;
  // In the order they are shown; the values point into the model.
  virtual std::vector<DialogField> fields() = 0;
  virtual DialogChooser chooser() const = 0;
  virtual void chosen(const std::string& choice) = 0;
  virtual bool accept(Ui& ui) const = 0;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_DIALOG_H_
