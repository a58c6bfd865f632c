#ifndef VALO_OPS_LIFECYCLE_PROGRESS_H_
#define VALO_OPS_LIFECYCLE_PROGRESS_H_

#include <string>
#include <utility>

#include "platform/ui.h"

namespace valo {

// The stores a certificate is written to or read from, as the configuration names them.
inline constexpr char kPfxStore[] = "pfx";
inline constexpr char kWindowsStore[] = "ieCertStore";

// The progress window of one certificate operation (application, renewal, download):
// every step carries the operation's title and the caption "步驟 %d / %d, %s" as it
// stands (the window shows the step text below it). The total stays as the last step
// set it, so the closing update repeats it.
class LifecycleProgress {
 public:
  LifecycleProgress(platform::Ui& ui, std::string title) : ui_(ui), title_(std::move(title)) {}

  void step(int number, int total, const std::string& text);
  // The next step after the last one shown, with the current total.
  void next(const std::string& text) { step(last_ + 1, total_, text); }
  // The closing update: `doneText` for 0, else `failedText`; empty caption, step -1.
  void finish(int result, const std::string& doneText, const std::string& failedText);

 private:
  platform::Ui& ui_;
  std::string title_;
  int last_ = 0;
  int total_ = 0;
};

}  // namespace valo

#endif  // VALO_OPS_LIFECYCLE_PROGRESS_H_
