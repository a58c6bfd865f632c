/*
 * Forwards each progress step to the Ui and remembers its number and total, so that next() can
 * continue from it and finish() can repeat the total.
 */
#include "ops/lifecycle_progress.h"

namespace valo {
namespace {

constexpr char kStepCaption[] = "步驟 %d / %d, %s";

}  // namespace

void LifecycleProgress::step(int number, int total, const std::string& text) {
  last_ = number;
  total_ = total;
  ui_.showProgress(title_, kStepCaption, number, total, text);
}

void LifecycleProgress::finish(int result, const std::string& doneText,
                               const std::string& failedText) {
  ui_.showProgress(title_, "", -1, total_, result == 0 ? doneText : failedText);
}

}  // namespace valo
