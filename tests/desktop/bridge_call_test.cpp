// What a bridge call does to the page and the window while it runs, through the real
// window with a few methods answered by the test harness (see harness/window_harness.cpp).
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/display.h"
#include "desktop/process.h"
#include "desktop/watchdog.h"
#include "desktop/webdriver.h"
#include "desktop/window_session_test_base.h"
#include "desktop/x_robot.h"

namespace valo::desktoptest {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The page's part of a screenshot of the whole screen, less the rectangles other windows
// cover: what a person sees of the page.
class PageView {
 public:
  // gdk_pixbuf_new_from_file yields null when the file cannot be read, and loaded() then reports
  // false.
  PageView(const std::string& screenshot, const robot::Geometry& page)
      : pixbuf_(gdk_pixbuf_new_from_file(screenshot.c_str(), nullptr)), page_(page) {}
  ~PageView() {
    if (pixbuf_ != nullptr) g_object_unref(pixbuf_);
  }
  // Copies are forbidden because the destructor releases the pixbuf; two copies would release it
  // twice.
  PageView(const PageView&) = delete;
  PageView& operator=(const PageView&) = delete;

  const robot::Geometry& area() const { return page_; }
  // Three or more channels are needed because every check reads the first three bytes of a pixel
  // as red, green and blue.
  bool loaded() const { return pixbuf_ != nullptr && gdk_pixbuf_get_n_channels(pixbuf_) >= 3; }
  void cover(const robot::Geometry& window) { covered_.push_back(window); }

  // The share of the page's pixels that no other window covers.
  double visibleShare() const {
    // Counts the uncovered pixels inside the screenshot and divides by the whole page area. A
    // 800×535 page half covered by a window gives about 0.5.
    const long visible = forEachVisible([](const guchar*, const guchar*) {});
    const long all = static_cast<long>(page_.width) * page_.height;
    return all > 0 ? static_cast<double>(visible) / all : 0.0;
  }
  // The share of the visible page's pixels that are white or nearly so.
  double whiteShare() const {
    long white = 0;
    const long total = forEachVisible([&](const guchar* a, const guchar*) {
      if (a[0] >= 245 && a[1] >= 245 && a[2] >= 245) ++white;
    });
    // With no visible pixel the result is 1.0, the value that fails the check that wants it low.
    return total > 0 ? static_cast<double>(white) / total : 1.0;
  }
  // The share of the visible page's pixels that differ clearly from those of `other`.
  double changedShare(const PageView& other) const {
    long changed = 0;
    const long total = forEachVisible(
        [&](const guchar* a, const guchar* b) {
          // The sum of the three channel differences must exceed 48: (10,20,20) against black sums
          // to 50 and counts as changed.
          if (std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]) > 48) ++changed;
        },
        &other);
    // With no pixel to compare the result is 1.0, failing the at-most-2% check.
    return total > 0 ? static_cast<double>(changed) / total : 1.0;
  }
  // The share of the visible page's pixels that are pure green.
  double greenShare() const {
    long green = 0;
    const long total = forEachVisible([&](const guchar* a, const guchar*) {
      if (a[0] <= 30 && a[1] >= 100 && a[2] <= 30) ++green;
    });
    // With no visible pixel the result is 0.0, failing the at-least-90% check.
    return total > 0 ? static_cast<double>(green) / total : 0.0;
  }

 private:
  template <typename F>
  long forEachVisible(F f, const PageView* other = nullptr) const {
    // Returns 0 when either picture failed to load, which the share methods turn into their
    // failing values.
    if (!loaded() || (other != nullptr && !other->loaded())) return 0;
    long total = 0;
    for (int y = page_.y; y < page_.y + page_.height; ++y) {
      for (int x = page_.x; x < page_.x + page_.width; ++x) {
        // A pixel hidden in either view is skipped, so only pixels both views show are compared.
        if (hidden(x, y) || (other != nullptr && other->hidden(x, y))) continue;
        const guchar* a = pixel(x, y);
        const guchar* b = other != nullptr ? other->pixel(x, y) : nullptr;
        // Pixels of the page area outside the screenshot are skipped rather than read out of
        // bounds.
        if (a == nullptr || (other != nullptr && b == nullptr)) continue;
        f(a, b);
        ++total;
      }
    }
    return total;
  }
  bool hidden(int x, int y) const {
    // A window at x=100 and width 200 hides x from 76 to 323.
    constexpr int kShadow = 24;  // a window's shadow or border may reach past it
    for (const robot::Geometry& g : covered_) {
      if (x >= g.x - kShadow && x < g.x + g.width + kShadow && y >= g.y - kShadow &&
          y < g.y + g.height + kShadow) {
        return true;
      }
    }
    return false;
  }
  const guchar* pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= gdk_pixbuf_get_width(pixbuf_) ||
        y >= gdk_pixbuf_get_height(pixbuf_)) {
      return nullptr;
    }
    // Byte offset is row × rowstride plus column × channels; the rowstride may exceed width ×
    // channels because of row padding.
    return gdk_pixbuf_read_pixels(pixbuf_) +
           static_cast<size_t>(y) * gdk_pixbuf_get_rowstride(pixbuf_) +
           static_cast<size_t>(x) * gdk_pixbuf_get_n_channels(pixbuf_);
  }

  GdkPixbuf* pixbuf_;
  robot::Geometry page_;
  std::vector<robot::Geometry> covered_;
};

class BridgeCallTest : public WindowSessionTest {
 protected:
  void SetUp() override {
    // The base setup may skip the test when no desktop is available, and then no window is
    // started.
    WindowSessionTest::SetUp();
    if (IsSkipped()) return;
    // One log per test, named after it, so each test reads only its own calls.
    logPath_ = TestDesktop::get()->root() + "/harness-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    // Set before the window starts so the harness process inherits it.
    setenv("VALO_HARNESS_LOG", logPath_.c_str(), 1);
    startWindow(VALO_WINDOW_HARNESS);
  }

  // Starts `script` in the page without waiting for it.
  std::future<WebDriverSession::Result> start(const std::string& script,
                                              const json& args = json::array()) {
    // The future holds a raw pointer to the session, so each test waits for or gets the future
    // before the session goes away.
    const WebDriverSession* session = session_.get();
    return std::async(std::launch::async, [session, script, args] {
      // A script may run up to 60 seconds, longer than any dialog here is left open.
      return session->execute(script, args, std::chrono::seconds(60));
    });
  }

  // The calls the harness has answered so far.
  std::string harnessLog() const {
    // Empty when the harness has written nothing yet.
    std::ifstream log(logPath_);
    return std::string(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  }

  // Where the page is on the screen: the window's client area below its title bar, as
  // large as the page.
  std::optional<robot::Geometry> pageOnScreen() const {
    // The page is the bottom kPageHeight pixels of the window. A window at y=100 and 600 high
    // gives a page at y=165 and 535 high.
    std::optional<robot::Geometry> window = robot::geometry(window_);
    if (!window) return std::nullopt;
    robot::Geometry page = *window;
    page.height = std::min(window->height, kPageHeight);
    page.y = window->y + window->height - page.height;
    return page;
  }

  // Screenshots the page as `name` once its first frames are drawn, before a call; null,
  // with the failure noted, when it cannot.
  std::unique_ptr<PageView> pageBeforeCall(const std::string& name) {
    std::this_thread::sleep_for(milliseconds(1000));
    const std::optional<robot::Geometry> page = pageOnScreen();
    // An empty path means no screenshot; a missing window skips taking one.
    const std::string path = page ? saveScreenshot("root", name) : std::string();
    auto view = path.empty() ? nullptr : std::make_unique<PageView>(path, *page);
    if (!view || !view->loaded()) {
      ADD_FAILURE() << "no picture of the page before the call";
      return nullptr;
    }
    return view;
  }

  // Screenshots the screen as `name` once any repaint is done, and expects the page's
  // part that `windows` leave visible to look as it did `before`.
  void expectPageAsBefore(const PageView& before, const std::vector<std::string>& windows,
                          const std::string& name) {
    // Gives the page time to repaint before the screenshot.
    std::this_thread::sleep_for(milliseconds(1500));
    const std::optional<robot::Geometry> page = pageOnScreen();
    ASSERT_TRUE(page.has_value());
    std::vector<robot::Geometry> covers;
    // Window geometries are taken before the screenshot so the covered rectangles match what it
    // shows.
    for (const std::string& window : windows) {
      const std::optional<robot::Geometry> geometry = robot::geometry(window);
      ASSERT_TRUE(geometry.has_value()) << "window " << window;
      covers.push_back(*geometry);
    }
    const std::string path = saveScreenshot("root", name);
    ASSERT_FALSE(path.empty());
    PageView during(path, *page);
    ASSERT_TRUE(during.loaded());
    for (const robot::Geometry& cover : covers) during.cover(cover);
    // At least 30% of the page must remain to judge. The page may be at most 5 points whiter than
    // before, with at most 2% of its pixels clearly changed.
    EXPECT_GE(during.visibleShare(), 0.3) << "the other windows hide most of the page";
    EXPECT_LE(during.whiteShare(), before.whiteShare() + 0.05)
        << "the page went white behind " << name;
    EXPECT_LE(during.changedShare(before), 0.02) << "the page changed behind " << name;
  }

  static constexpr int kPageHeight = 535;
  std::string logPath_;
};

TEST_F(BridgeCallTest, RepliesOfAnyTextArriveIntact) {
  // Covers quotes and escapes, a closing script tag, an embedded NUL (the explicit length of 11
  // keeps it), Chinese text, control characters, U+2028, an emoji, the empty string and 200,000
  // characters.
  const std::vector<std::string> texts = {
      "{'errCode':'0','errMsg':'it\\'s \"quoted\"'}",
      "</script><script>alert(1)</script>",
      std::string("zero\0inside", 11),
      "中文訊息：憑證申請完成",
      "line\nbreak\r\ttab \u2028 \\ backslash 😀",
      "",
      std::string(200000, 'x'),
  };
  for (const std::string& text : texts) {
    // The call echoes its argument, so any change on the way in or back shows as a difference.
    const json echoed = run("return window.external.qrySvrCertInfo(arguments[0]);", {text});
    EXPECT_EQ(echoed, text) << "length " << text.size();
  }
}

TEST_F(BridgeCallTest, ReturnKindsAndFailuresReachThePageAsReplies) {
  const json replies = run(R"JS(
    const results = [window.external.doLogout('-2'), typeof window.external.doLogout('7'),
                     window.external.doTest('A123456789')];
    try {
      results.push(window.external.getFnStatus('A123456789'));  // the operation throws
    } catch (e) {
      results.push('script error: ' + e);
    }
    return results;)JS");
  // A number reply arrives as a number, another call's reply arrives as null, and the throwing
  // operation arrives as an error reply string, not as a script exception.
  EXPECT_EQ(replies, json({-2, "number", nullptr, "{'errCode':'1','errMsg':'<1>不明的錯誤'}"}));
}

TEST_F(BridgeCallTest, ACallThatShowsADialogBlocksThePageUntilItIsAnswered) {
  // Return answers the box with OK and Escape with CANCEL.
  for (const auto& [key, answer] : {std::pair{"Return", "OK"}, std::pair{"Escape", "CANCEL"}}) {
    auto call = start(R"JS(
      const started = Date.now();
      const reply = window.external.replaceCert('要繼續嗎?');
      return [reply, Date.now() - started];)JS");
    // The message box carries the program's caption, as the main window does.
    auto box = robot::findOtherWindow(kMainWindowCaption, window_);
    ASSERT_TRUE(box.has_value()) << "the call showed no message box";
    std::this_thread::sleep_for(milliseconds(1000));
    // A second after the box appeared, the script must still be waiting inside the call.
    EXPECT_EQ(call.wait_for(milliseconds(0)), std::future_status::timeout)
        << "the page went on while the dialog was open";
    if (std::string(key) == "Return") {
      EXPECT_FALSE(saveScreenshot("root", "bridge-call-message-box").empty());
    }
    ASSERT_TRUE(robot::pressKeys(*box, {key}));
    ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    WebDriverSession::Result result = call.get();
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.value[0], answer);
    // The key is pressed only after the one-second sleep, so an elapsed time under 1000 ms means
    // the call returned early.
    EXPECT_GE(result.value[1].get<int>(), 1000) << "the reply came before the answer";
  }
}

TEST_F(BridgeCallTest, ThePageStaysPaintedUnderTheDialogOfACall) {
  const std::unique_ptr<PageView> before = pageBeforeCall("bridge-call-page-before");
  ASSERT_TRUE(before);

  // Two boxes in a row, as an operation's dialogs come: the second stands where the page
  // was uncovered by the first. Meanwhile the live view paints red, as a view that lost
  // its frame paints no page: the page on the screen must not depend on it.
  auto call = start("return window.external.replaceCert('blank:twice:頁面仍在嗎?');");
  auto first = robot::findOtherWindow(kMainWindowCaption, window_);
  ASSERT_TRUE(first.has_value()) << "the call showed no message box";
  ASSERT_TRUE(robot::pressKeys(*first, {"Escape"}));
  std::optional<std::string> box;
  // Polls up to 50 times at 100 ms for a box other than the first, about five to ten seconds in
  // all.
  for (int i = 0; i < 50 && !box; ++i) {
    std::this_thread::sleep_for(milliseconds(100));
    box = robot::findOtherWindow(kMainWindowCaption, window_, milliseconds(100));
    if (box == first) box.reset();
  }
  ASSERT_TRUE(box.has_value()) << "the call showed no second message box";
  expectPageAsBefore(*before, {*box}, "bridge-call-page-under-box");

  ASSERT_TRUE(robot::pressKeys(*box, {"Return"}));
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, "OK");

  // After the call the page paints itself again: a change to it shows.
  run(R"JS(const cover = document.createElement('div');
          cover.style.cssText = 'position:fixed;inset:0;background:#008000;z-index:2147483647';
          document.body.appendChild(cover);
          return 0;)JS");
  std::this_thread::sleep_for(milliseconds(1000));
  const std::string afterPath = saveScreenshot("root", "bridge-call-page-after");
  ASSERT_FALSE(afterPath.empty());
  PageView after(afterPath, before->area());
  ASSERT_TRUE(after.loaded());
  EXPECT_GE(after.greenShare(), 0.9) << "the page stopped painting after the call";
}

TEST_F(BridgeCallTest, ThePageStaysPaintedUnderTheProgressWindowAndTheFinalMessage) {
  const std::unique_ptr<PageView> before = pageBeforeCall("bridge-call-progress-before");
  ASSERT_TRUE(before);

  // As an operation ends: its progress window, and its final message over it.
  auto call = start("return window.external.replaceCert('blank:progress:憑證已更新');");
  // The title pattern is anchored at both ends, so only that exact title matches.
  const std::optional<std::string> progress = robot::findWindow("^憑證更新$");
  ASSERT_TRUE(progress.has_value()) << "the call showed no progress window";
  const std::optional<std::string> box = robot::findOtherWindow(kMainWindowCaption, window_);
  ASSERT_TRUE(box.has_value()) << "the call showed no final message";
  expectPageAsBefore(*before, {*progress, *box}, "bridge-call-page-under-progress");

  ASSERT_TRUE(robot::pressKeys(*box, {"Return"}));
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, "OK");
}

TEST_F(BridgeCallTest, ALongCallDoesNotCostThePage) {
  // Long enough for WebKit to call the page's process unresponsive.
  auto call = start("return window.external.replaceCert('請稍候');");
  auto box = robot::findOtherWindow(kMainWindowCaption, window_);
  ASSERT_TRUE(box.has_value());
  // Six seconds with the call blocked before it is answered.
  std::this_thread::sleep_for(std::chrono::seconds(6));
  ASSERT_TRUE(robot::pressKeys(*box, {"Return"}));
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, "OK");
  // The same URL and a variable set afterwards show the page was neither reloaded nor replaced.
  EXPECT_EQ(run("window.still = 'here'; return [document.URL, window.still];"),
            json({"res://valo/main.html", "here"}));
}

TEST_F(BridgeCallTest, ClicksMadeDuringACallAreDropped) {
  // Counts mouse presses on the page; one click on the idle page must count before the call
  // starts.
  run(R"JS(window.clicks = 0;
          document.addEventListener('mousedown', () => ++window.clicks);
          return 0;)JS");
  auto geometry = robot::geometry(window_);
  ASSERT_TRUE(geometry.has_value());
  // Coordinates relative to the window: halfway across, three quarters down.
  const int x = geometry->width / 2;
  const int y = geometry->height * 3 / 4;  // well inside the page
  ASSERT_TRUE(robot::clickAt(window_, x, y));
  ASSERT_TRUE(waitFor("return window.clicks;", 1)) << "a click on the idle page counts";

  auto call = start("return window.external.dlCert('2000');");
  // Half a second in, the call is still running when two clicks and a key are sent.
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(robot::clickAt(window_, x, y));
  ASSERT_TRUE(robot::clickAt(window_, x, y + 20));
  ASSERT_TRUE(robot::pressKeys(window_, {"b"}));
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, "done");
  std::this_thread::sleep_for(milliseconds(500));
  // The count stays 1: nothing sent during the call arrived afterwards.
  EXPECT_EQ(run("return window.clicks;"), 1)
      << "clicks made while the page was blocked came through";

  ASSERT_TRUE(robot::clickAt(window_, x, y));
  EXPECT_TRUE(waitFor("return window.clicks;", 2)) << "the page takes clicks again after the call";
}

TEST_F(BridgeCallTest, TheWindowCannotBeClosedUnderADialogOfACall) {
  auto call = start("return window.external.replaceCert('關閉前確認');");
  auto box = robot::findOtherWindow(kMainWindowCaption, window_);
  ASSERT_TRUE(box.has_value());
  // The close is requested while the call's box is open. Afterwards the process lives and the page
  // still answers calls.
  ASSERT_TRUE(robot::requestClose(window_));  // as a window manager's close would
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(robot::pressKeys(*box, {"Return"}));
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.value, "OK");
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_TRUE(processAlive(session_->programPid())) << "the window under the dialog closed";
  EXPECT_EQ(run("return window.external.qrySvrCertInfo('still here');"), "still here");
}

TEST_F(BridgeCallTest, AClosePressedDuringACallWaitsForTheCallToReturn) {
  auto call = start("return window.external.dlCert('1500');");
  // The close is requested 300 ms into the call.
  std::this_thread::sleep_for(milliseconds(300));
  ASSERT_TRUE(robot::requestClose(window_));
  std::this_thread::sleep_for(milliseconds(500));
  EXPECT_TRUE(processAlive(session_->programPid())) << "closed in the middle of a call";
  // The close is not dropped: the program ends within ten seconds, and the log shows the call
  // returned before it did.
  EXPECT_TRUE(programEnds(std::chrono::seconds(10))) << "the close was forgotten";
  EXPECT_NE(harnessLog().find("dlCert -> done\n"), std::string::npos)
      << "the window closed before the call returned";
  // The future is waited for so the async call ends before the session goes away.
  call.wait();
}

TEST_F(BridgeCallTest, AScriptGoesOnAfterCloseAppUntilItEnds) {
  // Run directly, not through start: the script must get past closeApp to its next call.
  session_->execute(R"JS(
    window.external.closeApp();
    window.external.qrySvrCertInfo('after closeApp');
    return 0;)JS");
  EXPECT_TRUE(programEnds(std::chrono::seconds(10)));
  // The log shows closeApp with an empty reply, then the later call in order.
  EXPECT_NE(harnessLog().find("closeApp -> \nqrySvrCertInfo -> after closeApp\n"),
            std::string::npos)
      << harnessLog();
}

TEST_F(BridgeCallTest, TheAgreementDialogRunsInsideACall) {
  auto call = start("return window.external.crtNewCert('A123456789');");
  auto agreement = robot::findWindow("^憑證管理中心用戶約定條款$");
  ASSERT_TRUE(agreement.has_value()) << "the agreement dialog did not open";
  // The agreement's page loads in its own process, so the screenshot waits for it.
  std::this_thread::sleep_for(milliseconds(1500));  // its page loads in its own process
  EXPECT_FALSE(saveScreenshot("root", "bridge-call-agreement").empty());
  ASSERT_TRUE(robot::pressKeys(*agreement, {"Escape"}));
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  ASSERT_TRUE(result.ok) << result.error;
  // Dismissing the agreement with Escape makes the call reply CANCEL.
  EXPECT_EQ(result.value, "CANCEL");
}

}  // namespace
}  // namespace valo::desktoptest
