// The window's start: the page loads while the version check talks to the gateway on a
// thread of its own, whatever the check shows still appears on the GTK thread, and the
// page's calls wait until the check has passed.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/gtk/beside_main_loop.h"
#include "app/gtk/gtk_ui.h"
#include "app/gtk/main_thread_ui.h"
#include "app/gtk/main_window.h"
#include "app/gtk/web_host.h"
#include "desktop/in_process.h"
#include "desktop/watchdog.h"
#include "support/fake_clock.h"

namespace valo::gtk {
namespace {

using std::chrono::milliseconds;

class StartBesideCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!desktoptest::initGtk(reason))
      GTEST_SKIP() << "no desktop for the window tests: " << reason;
  }
  desktoptest::Watchdog watchdog_{std::chrono::seconds(90)};
};

// Records the thread every message box is asked on.
class ThreadNotingUi : public platform::Ui {
 public:
  platform::MessageResult messageBox(const std::string& text, platform::MessageButtons,
                                     const std::string&) override {
    texts.push_back(text);
    threads.push_back(std::this_thread::get_id());
    return platform::MessageResult::kOk;
  }
  void showProgress(const std::string&, const std::string&, int, int, const std::string&) override {
  }
  bool runAgreement() override { return false; }
  void showAbout() override {}

  std::vector<std::string> texts;
  std::vector<std::thread::id> threads;
};

TEST_F(StartBesideCheckTest, WhatTheWorkShowsAppearsOnTheMainThreadAndItsResultComesBack) {
  ThreadNotingUi shown;
  MainThreadUi ui(shown);
  std::thread::id workThread;
  const int result = runBesideMainLoop([&] {
    workThread = std::this_thread::get_id();
    ui.messageBox("first");
    ui.messageBox("second");
    return 53701;
  });
  EXPECT_EQ(result, 53701);
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(shown.texts, (std::vector<std::string>{"first", "second"}));
  for (const std::thread::id& thread : shown.threads) EXPECT_EQ(thread, std::this_thread::get_id());

  // On the main thread itself the box is asked directly.
  ui.messageBox("direct");
  EXPECT_EQ(shown.threads.back(), std::this_thread::get_id());

  EXPECT_THROW(runBesideMainLoop([]() -> int { throw std::runtime_error("broken"); }),
               std::runtime_error);
}

gboolean noteCommitted(WebKitWebView*, WebKitLoadEvent event, gpointer committed) {
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<std::atomic<bool>*>(committed)->store(true);
  return FALSE;
}

TEST_F(StartBesideCheckTest, ThePageLoadsDuringTheCheckAndItsCallsWaitUntilItHasPassed) {
  test::FakeClock clock;
  WebHost web(false);
  GtkUi ui(web, clock);
  CVALODlg window(web, ui);
  std::vector<std::string> calls;
  window.setDispatcher([&calls](std::string_view method, const std::vector<std::string>&) {
    calls.emplace_back(method);
    return std::optional<BridgeReply>();
  });
  std::atomic<bool> committed{false};
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(noteCommitted), &committed);

  window.holdPageCalls();
  window.loadPage();
  // A check that ends only once the page has been received: it could never end if the
  // page waited for it.
  const int check = runBesideMainLoop([&committed] {
    for (int i = 0; i < 3000 && !committed.load(); ++i) {
      std::this_thread::sleep_for(milliseconds(10));
    }
    return committed.load() ? 0 : 1;
  });
  ASSERT_EQ(check, 0) << "the page did not load while the check ran";

  // The page asks the program a question as soon as it has loaded; held, it reaches nothing.
  desktoptest::pumpFor(milliseconds(1500));
  EXPECT_TRUE(calls.empty()) << calls.front();

  window.releasePageCalls();
  ASSERT_TRUE(desktoptest::pumpUntil([&calls] { return !calls.empty(); }, milliseconds(20000)));
  EXPECT_EQ(calls.front(), "isClientDepCertAble");
}

TEST_F(StartBesideCheckTest, CallsStillHeldWhenTheWindowClosesAreAnsweredAsFailed) {
  test::FakeClock clock;
  WebHost web(false);
  GtkUi ui(web, clock);
  CVALODlg window(web, ui);
  bool called = false;
  window.setDispatcher([&called](std::string_view, const std::vector<std::string>&) {
    called = true;
    return std::optional<BridgeReply>();
  });
  std::atomic<bool> committed{false};
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(noteCommitted), &committed);
  window.holdPageCalls();
  window.loadPage();
  ASSERT_TRUE(
      desktoptest::pumpUntil([&committed] { return committed.load(); }, milliseconds(20000)));
  desktoptest::pumpFor(milliseconds(500));

  window.requestClose();  // the check failed
  window.run();
  EXPECT_EQ(window.window(), nullptr);
  desktoptest::pumpFor(milliseconds(200));
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace valo::gtk
