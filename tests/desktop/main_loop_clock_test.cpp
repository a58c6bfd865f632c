// The window's pauses: a person reads the progress window while the program waits, and
// the windows keep repainting meanwhile.
#include "app/gtk/main_loop_clock.h"

#include <gtest/gtest.h>

#include <chrono>

#include "app/gtk/gtk_ui.h"
#include "desktop/in_process.h"
#include "desktop/watchdog.h"

namespace valo::gtk {
namespace {

using desktoptest::milliseconds;

class MainLoopClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!desktoptest::initGtk(reason))
      GTEST_SKIP() << "no desktop for the window tests: " << reason;
  }

  desktoptest::Watchdog watchdog_{std::chrono::seconds(60)};
};

// Counts what the main loop did while the test's code was waiting.
struct LoopActivity {
  GtkWidget* window = nullptr;
  int ticks = 0;
  int draws = 0;
};

gboolean tick(gpointer data) {
  auto* activity = static_cast<LoopActivity*>(data);
  ++activity->ticks;
  // Something the window must show anew, as a changed text or a moved window would ask.
  if (activity->window != nullptr) gtk_widget_queue_draw(activity->window);
  return G_SOURCE_CONTINUE;
}

gboolean countDraw(GtkWidget*, cairo_t*, gpointer data) {
  ++static_cast<LoopActivity*>(data)->draws;
  return FALSE;
}

TEST_F(MainLoopClockTest, TheProgressWindowRepaintsWhileTheReaderPauses) {
  WebHost web(false);
  MainLoopClock clock;
  GtkUi ui(web, clock);
  ui.showProgress("登入", "", 50, 100, "正在接收伺服器端回應 ...");
  GtkWindow* window = ui.progressDialog().window();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(ui.progressDialog().shown());

  LoopActivity activity;
  activity.window = GTK_WIDGET(window);
  const gulong handler = g_signal_connect(window, "draw", G_CALLBACK(countDraw), &activity);
  const guint source = g_timeout_add(40, tick, &activity);
  const auto start = std::chrono::steady_clock::now();
  ui.pauseForReader(milliseconds(500));
  const auto waited = std::chrono::steady_clock::now() - start;
  g_source_remove(source);
  g_signal_handler_disconnect(window, handler);

  // The whole pause was given, and the loop ran through it: timers fired and the
  // window drew what it was asked to draw again.
  EXPECT_GE(waited, milliseconds(500));
  EXPECT_GE(activity.ticks, 3);
  EXPECT_GE(activity.draws, 2);
  EXPECT_TRUE(ui.progressDialog().shown());

  // The closing step keeps its second on screen the same way, then the window goes.
  activity = LoopActivity{};
  const guint closing = g_timeout_add(40, tick, &activity);
  ui.showProgress("登入", "", -1, 100, "登入作業已完成");
  g_source_remove(closing);
  EXPECT_GE(activity.ticks, 10);
  EXPECT_FALSE(ui.progressDialog().shown());
}

TEST_F(MainLoopClockTest, AnEmptyPauseReturnsAtOnce) {
  MainLoopClock clock;
  LoopActivity activity;
  const guint source = g_timeout_add(1, tick, &activity);
  clock.sleepFor(milliseconds(0));
  clock.sleepFor(milliseconds(-5));
  g_source_remove(source);
  EXPECT_EQ(activity.ticks, 0);
}

}  // namespace
}  // namespace valo::gtk
