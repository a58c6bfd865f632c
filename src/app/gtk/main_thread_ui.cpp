/*
 * Forwards every user-interface call to a wrapped Ui, running it on the thread that constructed
 * this object. Calls already on that thread run directly. Calls from elsewhere are posted to the
 * default main context as a PendingCall on the caller's stack, and the caller blocks on its
 * condition variable until the main thread has run the call, then rethrows any exception it
 * raised. Each forwarding method captures its arguments and result by reference, which holds
 * because the caller waits.
 */
#include "app/gtk/main_thread_ui.h"

#include <glib.h>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace valo::gtk {
namespace {

// One call handed to the main thread, and the caller's wait for it.
struct PendingCall {
  explicit PendingCall(const std::function<void()>& work) : call(work) {}
  // A reference, not a copy: the function belongs to the waiting caller.
  const std::function<void()>& call;
  std::exception_ptr failure;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
};

gboolean runPendingCall(gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  try {
    pending->call();
  } catch (...) {
    // An exception must not escape into the GLib callback; it is carried back to the calling
    // thread instead.
    pending->failure = std::current_exception();
  }
  {
    // done is set under the lock so the waiter cannot test it, miss the change and sleep through
    // the notification.
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->done = true;
  }
  pending->finished.notify_one();
  return G_SOURCE_REMOVE;
}

}  // namespace

MainThreadUi::MainThreadUi(platform::Ui& ui) : ui_(ui), mainThread_(std::this_thread::get_id()) {}

void MainThreadUi::onMainThread(const std::function<void()>& call) {
  // Running directly on the main thread avoids posting work to a loop that this thread would then
  // block from running.
  if (std::this_thread::get_id() == mainThread_) {
    call();
    return;
  }
  PendingCall pending(call);
  // Queues runPendingCall on the default main context, which the main thread's loop dispatches.
  g_main_context_invoke(nullptr, &runPendingCall, &pending);
  std::unique_lock<std::mutex> lock(pending.mutex);
  // The predicate guards against spurious wakeups; the wait ends only once done is true.
  pending.finished.wait(lock, [&pending] { return pending.done; });
  if (pending.failure) std::rethrow_exception(pending.failure);
}

platform::MessageResult MainThreadUi::messageBox(const std::string& text,
                                                 platform::MessageButtons buttons,
                                                 const std::string& caption) {
  platform::MessageResult result = platform::MessageResult::kCancel;
  onMainThread([&] { result = ui_.messageBox(text, buttons, caption); });
  return result;
}

void MainThreadUi::showNotice(const std::string& text) {
  onMainThread([&] { ui_.showNotice(text); });
}

void MainThreadUi::showProgress(const std::string& title, const std::string& subtitle, int position,
                                int range, const std::string& message) {
  onMainThread([&] { ui_.showProgress(title, subtitle, position, range, message); });
}

void MainThreadUi::pauseForReader(std::chrono::milliseconds duration) {
  onMainThread([&] { ui_.pauseForReader(duration); });
}

bool MainThreadUi::runAgreement() {
  bool accepted = false;
  onMainThread([&] { accepted = ui_.runAgreement(); });
  return accepted;
}

void MainThreadUi::showAbout() {
  onMainThread([&] { ui_.showAbout(); });
}

bool MainThreadUi::askToInstall(const std::string& text, const std::string& caption) {
  bool yes = false;
  onMainThread([&] { yes = ui_.askToInstall(text, caption); });
  return yes;
}

void MainThreadUi::issuedCertificate(platform::IssuedCertState state) {
  onMainThread([&] { ui_.issuedCertificate(state); });
}

bool MainThreadUi::runDialog(platform::Dialog& dialog) {
  bool accepted = false;
  onMainThread([&] { accepted = ui_.runDialog(dialog); });
  return accepted;
}

}  // namespace valo::gtk
