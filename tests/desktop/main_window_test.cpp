// The real program under WebKit's WebDriver: its window, its page and the bridge.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/gtk/branding.h"
#include "app/script_bridge.h"
#include "desktop/display.h"
#include "desktop/process.h"
#include "desktop/watchdog.h"
#include "desktop/webdriver.h"
#include "desktop/window_session_test_base.h"
#include "desktop/x_robot.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"

namespace valo::desktoptest {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The address the page must report: the first test checks the window loaded it from the program's
// resources, and the about-box test checks that opening and closing the box left the page on it.
constexpr char kMainPage[] = "res://valo/main.html";

// Each test gets the real program started under the WebDriver session of `WindowSessionTest`,
// talking to its own gateway simulator; `window_` and `session_` come from that base.
class MainWindowTest : public WindowSessionTest {
 protected:
  void SetUp() override {
    // The base may skip the test when there is no desktop; returning at once then starts no
    // simulator and no program.
    WindowSessionTest::SetUp();
    if (IsSkipped()) return;
    // The program checks its version with the gateway before it shows the window.
    gateway_ = std::make_unique<test::GatewaySimProcess>();
    ASSERT_TRUE(gateway_->ready()) << gateway_->error();
    // The programs are pointed at the simulator before `startWindow`, so the started program's
    // first request already reaches the simulator and not a real gateway.
    programsUseGateway_ = std::make_unique<test::ProgramsUseSimulator>(*gateway_);
    startWindow(VALO_PROGRAM);
  }

  // Members are destroyed in reverse order, so `programsUseGateway_` goes before the simulator it
  // refers to.
  std::unique_ptr<test::GatewaySimProcess> gateway_;
  std::unique_ptr<test::ProgramsUseSimulator> programsUseGateway_;
};

TEST_F(MainWindowTest, ShowsThePageFromTheProgramsResources) {
  // One script gathers the address, encoding, title, login button text, whether every image
  // loaded, and whether the page fits without vertical scrolling.
  const json page = run(R"JS(
    return [document.URL, document.characterSet, document.title,
            document.getElementById('btnLogin').value,
            [...document.images].every((image) => image.complete && image.naturalWidth > 0),
            document.documentElement.scrollHeight <= window.innerHeight];)JS");
  EXPECT_EQ(page, json({kMainPage, "UTF-8", "VALO 憑證管理程式", "登入", true, true}));

  auto geometry = robot::geometry(window_);
  ASSERT_TRUE(geometry.has_value());
  EXPECT_NEAR(geometry->width, 640, 40);
  // With a tolerance of 60 around 595, any outer height from 535 to 655 passes, so a window
  // manager that draws no title bar still passes; the viewport check below is the exact one.
  EXPECT_NEAR(geometry->height, 535 + 60, 60);  // the page, with the title bar above it
  const json viewport = run("return [window.innerWidth, window.innerHeight];");
  EXPECT_EQ(viewport, json({640, 535}));
  EXPECT_FALSE(saveScreenshot(window_, "main-window").empty());
}

TEST_F(MainWindowTest, WindowExternalHasExactlyTheBridgeMethodsAndIsFrozen) {
  // `Object.keys` keeps insertion order and the JSON arrays compare element by element, so the
  // page must list the bridge's methods in the table's own order, not merely the same set.
  const json names = run("return Object.keys(window.external);");
  // The table itself is pinned by the bridge's own tests; the page must see exactly it.
  json expected = json::array();
  for (const BridgeMethod& method : bridgeMethods()) expected.push_back(method.name);
  EXPECT_EQ(names, expected);
  // Each change is wrapped in try, so the test holds whether a frozen object throws or silently
  // ignores the write; what counts is the state afterwards.
  const json locked = run(R"JS(
    const before = window.external;
    try { window.external = {}; } catch (e) {}
    try { window.external.doTest = null; } catch (e) {}
    try { delete window.external.closeApp; } catch (e) {}
    return [Object.isFrozen(window.external), window.external === before,
            Object.values(window.external).every((m) => typeof m === 'function')];)JS");
  EXPECT_EQ(locked, json({true, true, true}));
}

TEST_F(MainWindowTest, MethodsAnswerWithTheBridgesReplies) {
  const json replies = run(R"JS(
    const random = eval('(' + window.external.getRandom() + ')');
    return [window.external.getClientVersion(), window.external.doTest('A123456789'),
            /^[01]\.\d{6}$/.test(random.rnd), random.errCode];)JS");
  EXPECT_EQ(replies,
            json({"{'errCode':'0','errMsg':'','clientVersion':'1.3'}", nullptr, true, "0"}));
}

TEST_F(MainWindowTest, ACallThatShowsAMessageBoxBlocksThePageUntilItIsAnswered) {
  // After a login the program asks whether to install the security component, which this
  // desktop lacks: a native question inside the bridge call.
  auto call = std::async(std::launch::async, [this] {
    return session_->execute(R"JS(
      const started = Date.now();
      const reply = window.external.doLogin('A123456789', 'demo1234');
      return [reply, Date.now() - started];)JS",
                             json::array(), std::chrono::seconds(60));
  });
  auto box = robot::findWindow("^安控元件安裝提示$", milliseconds(20000));
  ASSERT_TRUE(box.has_value()) << "no question";
  std::this_thread::sleep_for(milliseconds(1000));
  // After a full second with the box open, the call must still be pending; the measured time
  // inside the call is then at least 1000 ms.
  EXPECT_EQ(call.wait_for(milliseconds(0)), std::future_status::timeout)
      << "the page went on while the question was open";
  EXPECT_FALSE(saveScreenshot("root", "main-window-message-box").empty());
  ASSERT_TRUE(robot::pressKeys(*box, {"Escape"}));  // Cancel: nothing is installed
  ASSERT_EQ(call.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result result = call.get();
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(
      result.value[0],
      "{'errCode':'0','errMsg':'(登入成功)','phone':'0912345678','email':'demo@example.com'}");
  EXPECT_GE(result.value[1].get<int>(), 1000);
  // Cancel only declines the component; the settings request still goes to the gateway once.
  EXPECT_EQ(gateway_->journalOf("getRegSet").size(), 1u) << "Cancel still applies the settings";
}

TEST_F(MainWindowTest, AWrongCallIsAFailureReplyNotAScriptError) {
  // Too few or too many arguments give the bridge's failure reply of each method's return kind:
  // the error text for text methods, 1 for `doLogout`, and null for `closeApp`.
  const json replies = run(R"JS(
    return [window.external.doLogin('only one argument'), window.external.getClientVersion('extra'),
            window.external.doLogout(), window.external.closeApp('extra')];)JS");
  EXPECT_EQ(replies, json({"{'errCode':'1','errMsg':'<1>不明的錯誤'}",
                           "{'errCode':'1','errMsg':'<1>不明的錯誤'}", 1, nullptr}));
  EXPECT_TRUE(processAlive(session_->programPid())) << "a failed closeApp must not close";
}

TEST_F(MainWindowTest, EscapeAndEnterLeaveTheWindowOpen) {
  run(R"JS(window.seenKeys = [];
          document.addEventListener('keydown', (e) => window.seenKeys.push(e.key));
          return 0;)JS");
  // Escape is sent twice around Return, so a window that closed on either Escape would fail the
  // check below.
  ASSERT_TRUE(robot::pressKeys(window_, {"Escape", "Return", "Escape", "a"}));
  // The page never sees Escape; other keys reach it as usual.
  EXPECT_TRUE(waitFor("return window.seenKeys;", json({"Enter", "a"})));
  EXPECT_TRUE(robot::windowShown(kMainWindowCaption));
  EXPECT_TRUE(processAlive(session_->programPid()));
}

TEST_F(MainWindowTest, AboutBoxOpensFromTheWindowMenuAndReturns) {
  run("window.marker = 'unchanged'; return 0;");
  std::optional<std::string> about;
  // A busy machine may be slow to open the menu: a key typed before it is up goes to the
  // page, and the user tries again.
  for (int attempt = 0; attempt < 3 && !about; ++attempt) {
    ASSERT_TRUE(robot::pressKeys(window_, {"alt+space"}));
    std::this_thread::sleep_for(milliseconds(500));
    if (attempt == 0) {
      EXPECT_FALSE(saveScreenshot("root", "main-window-menu").empty());
    }
    ASSERT_TRUE(robot::typeKeys({"a"}));  // the item's mnemonic
    about = robot::findWindow("^關於 VALO$", milliseconds(3000));
  }
  ASSERT_TRUE(about.has_value()) << "the about box did not open";
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(saveScreenshot("root", "main-window-with-about-box").empty());
  ASSERT_TRUE(robot::pressKeys(*about, {"Return"}));
  EXPECT_TRUE(robot::waitUntilGone("^關於 VALO$"));
  EXPECT_EQ(run("return [document.URL, window.marker];"), json({kMainPage, "unchanged"}));
}

TEST_F(MainWindowTest, CloseAppEndsTheProgram) {
  const pid_t program = session_->programPid();
  ASSERT_NE(program, 0);
  // The call returns to the page and the window closes right after, possibly before the
  // driver has the script's result: only the end of the program counts.
  session_->execute("window.external.closeApp(); return 0;");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls every 50 ms for up to ten seconds; the expectation after the loop tells a slow exit from
  // none.
  while (processAlive(program) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_FALSE(processAlive(program));
}

TEST_F(MainWindowTest, TheCloseButtonEndsTheProgramWithoutLoggingOut) {
  // Logged in first (declining the security component's question), so a logout would
  // have something to end.
  auto login = std::async(std::launch::async, [this] {
    return session_->execute("return window.external.doLogin('A123456789', 'demo1234');",
                             json::array(), std::chrono::seconds(60));
  });
  auto box = robot::findWindow("^安控元件安裝提示$", milliseconds(20000));
  ASSERT_TRUE(box.has_value()) << "no question";
  ASSERT_TRUE(robot::pressKeys(*box, {"Escape"}));
  ASSERT_EQ(login.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  WebDriverSession::Result loggedIn = login.get();
  ASSERT_TRUE(loggedIn.ok) << loggedIn.error;
  ASSERT_NE(loggedIn.value.get<std::string>().find("'errCode':'0'"), std::string::npos);

  const pid_t program = session_->programPid();
  // The close request comes through the window manager, as the title bar's close button sends it,
  // not through the bridge.
  ASSERT_TRUE(robot::requestClose(window_));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (processAlive(program) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_FALSE(processAlive(program));
  EXPECT_EQ(gateway_->journalOf("doLogin").size(), 1u);
  EXPECT_TRUE(gateway_->journalOf("doLogout").empty()) << "the close box logged out";
}

// Not a fixture test: the program must start against a simulator whose version check answers HTTP
// 500, so it does its own desktop and xdotool checks.
TEST(StartupCheckWindowTest, AFailedVersionCheckEndsTheProgramBeforeThePageIsShown) {
  if (TestDesktop::get() == nullptr) {
    GTEST_SKIP() << "no desktop for the window tests: " << TestDesktop::unavailableReason();
  }
  if (!haveProgram("xdotool")) GTEST_SKIP() << "xdotool is not installed";
  Watchdog watchdog{std::chrono::seconds(90)};
  test::GatewaySimProcess gateway(R"({"faults": {"checkVersion": {"httpStatus": 500}}})");
  ASSERT_TRUE(gateway.ready()) << gateway.error();
  test::ProgramsUseSimulator programsUseGateway(gateway);
  auto program = ChildProcess::start({VALO_PROGRAM});
  ASSERT_NE(program, nullptr);
  // The window stays hidden, so the one window with the program's caption is the
  // version-check message.
  auto box = robot::findWindow(kMainWindowCaption, milliseconds(20000));
  ASSERT_TRUE(box.has_value()) << "no message";
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_FALSE(saveScreenshot("root", "startup-check-message").empty());
  EXPECT_EQ(robot::windows(kMainWindowCaption).size(), 1u) << "the main window was shown";
  // A zero wait that reports no exit means the program is still running while its message is up,
  // so it waits for the reader.
  EXPECT_FALSE(program->waitForExit(milliseconds(0))) << "ended before the message was read";
  EXPECT_TRUE(robot::pressKeys(*box, {"Return"}));
  EXPECT_TRUE(program->waitForExit(std::chrono::seconds(10))) << "the program did not end";
  // Exit status 1 is checked only after Return dismissed the message and the program ended within
  // ten seconds.
  EXPECT_EQ(program->exitCode(), 1) << "a failed version check is a failed start";
  EXPECT_EQ(gateway.journalOf("checkVersion").size(), 1u);
}

TEST(ProgramCommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
  test::TempHome home;
  // Both display variables are removed, so help and version must work with no display at all.
  home.setVariable("DISPLAY", std::nullopt);
  home.setVariable("WAYLAND_DISPLAY", std::nullopt);
  CommandResult help = runCommand({VALO_PROGRAM, "--help"});
  ASSERT_TRUE(help.finished);
  EXPECT_EQ(help.exitCode, 0);
  // `rfind` from position 0 tests that the output starts with the usage line.
  EXPECT_EQ(help.output.rfind("Usage: valo [OPTION...]\n", 0), 0u) << help.output;
  EXPECT_NE(help.output.find("Exit status:"), std::string::npos);
  CommandResult version = runCommand({VALO_PROGRAM, "--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "1.3\n");
}

// Without a display the window says so in one line of its own, not in the toolkit's
// warnings, and fails.
TEST(ProgramCommandLineTest, NoDisplayIsOneClearLine) {
  test::TempHome home;
  for (const std::optional<std::string>& display :
       {std::optional<std::string>(), std::optional<std::string>(":31999")}) {
    home.setVariable("DISPLAY", display);
    home.setVariable("WAYLAND_DISPLAY", std::nullopt);
    std::string output;
    // Standard error is merged into the captured output and standard input comes from /dev/null;
    // the program path is single-quoted for the shell.
    FILE* pipe = ::popen((std::string("'") + VALO_PROGRAM + "' 2>&1 </dev/null").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[512];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    const int status = ::pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    EXPECT_EQ(output.rfind("valo: ", 0), 0u) << output;
    EXPECT_NE(output.find("valo-cli"), std::string::npos) << output;
    // The first newline must be the last character: the output is exactly one line ending in a
    // newline, e.g. a 40-character message gives a first newline at index 40 in a size of 41.
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;
    EXPECT_EQ(output.find("Gtk-WARNING"), std::string::npos) << output;
  }
}

}  // namespace
}  // namespace valo::desktoptest
