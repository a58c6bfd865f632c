#ifndef VALO_PLATFORM_DIALOG_H_
#define VALO_PLATFORM_DIALOG_H_

#include <string>
#include <vector>

namespace valo::platform {

class Ui;

// One item of a choice list: its text, the icon shown with it (an icon-theme name or an
// absolute image path; empty for the view's generic icon) and whether it is selected.
struct DialogChoice {
  std::string text;
  std::string icon;
  bool selected = false;
};

// One field of a dialog, bound to the model's text (or, for a choice list, its items).
struct DialogField {
  enum class Kind {
    kPath,      // a multi-line edit
    kPassword,  // a password edit
    kRule,      // a read-only line of text
    // a list of items shown as large icons with their texts; the user selects some of
    // them (at most one when `singleChoice`)
    kChoiceList,
  };
  Kind kind;
  const char* key;    // how scripts and tests name it: "path", "password", ...
  std::string label;  // shown before it; may be empty
  std::string* value;
  // kChoiceList only (its `value` is null): the items in the order shown; a view writes
  // the user's selection into their `selected` flags. The texts of one list are distinct.
  std::vector<DialogChoice>* choices = nullptr;
  bool singleChoice = false;
};

// What the dialog's browse button chooses.
struct DialogChooser {
  // kNone: the dialog has no browse button.
  enum class Kind { kFolder, kFile, kNone } kind;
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
