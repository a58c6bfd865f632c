// The main page in the real program, used as a person uses it: keys and clicks through the
// X server, the page's alerts and questions as the program's message boxes, against the
// gateway simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/file_lock.h"
#include "desktop/display.h"
#include "desktop/process.h"
#include "desktop/window_session_test_base.h"
#include "desktop/x_robot.h"
#include "support/gateway_sim_process.h"

namespace valo::desktoptest {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// The demo user, due for a new certificate that needs a one-time password, holding one
// effective certificate.
constexpr char kUsers[] = R"([{"id": "A123456789", "password": "demo1234",
  "phone": "0912345678", "email": "demo@example.com", "cn": "A123456789-00-00",
  "fnStatus": "11001", "certCount": 0, "effectCertCount": 1}])";

// xdotool key names for the characters of `text` (digits and lower-case letters).
std::vector<std::string> keysOf(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) keys.emplace_back(1, c);
  return keys;
}

class MainPageTest : public WindowSessionTest {
 protected:
  void SetUp() override {
    WindowSessionTest::SetUp();
    if (IsSkipped()) return;
    outbox_ = TestDesktop::get()->root() + "/otp-outbox.jsonl";
    const json scenario = {{"users", json::parse(kUsers)}, {"otpOutbox", outbox_}};
    gateway_ = std::make_unique<test::GatewaySimProcess>(scenario.dump());
    ASSERT_TRUE(gateway_->ready()) << gateway_->error();
    programsUseGateway_ = std::make_unique<test::ProgramsUseSimulator>(*gateway_);
    startWindow(VALO_PROGRAM);
    ASSERT_TRUE(findPageOffset());
  }

  void TearDown() override {
    if (!pfxFile_.empty()) std::filesystem::remove(pfxFile_);
  }

  // Where the page's top left corner is in the window: a click on an empty spot of the page
  // tells.
  bool findPageOffset() {
    run(R"JS(window.seenClick = null;
            document.addEventListener('mousedown',
                (e) => { window.seenClick = [e.clientX, e.clientY]; }, {once: true});
            return 0;)JS");
    auto geometry = robot::geometry(window_);
    if (!geometry) return false;
    const int x = geometry->width / 2;
    const int y = geometry->height - 12;  // below the last fieldset
    if (!robot::clickAt(window_, x, y)) return false;
    for (int i = 0; i < 50; ++i) {
      const json seen = run("return window.seenClick;");
      if (seen.is_array()) {
        offsetX_ = x - seen[0].get<int>();
        offsetY_ = y - seen[1].get<int>();
        return true;
      }
      std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
  }

  // Clicks the middle of the page element with `id`, as the mouse does.
  void click(const std::string& id) {
    const json centre = run(R"JS(
      const r = document.getElementById(arguments[0]).getBoundingClientRect();
      return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)];)JS",
                            {id});
    ASSERT_TRUE(centre.is_array()) << id;
    ASSERT_TRUE(
        robot::clickAt(window_, offsetX_ + centre[0].get<int>(), offsetY_ + centre[1].get<int>()));
  }

  // Waits for the next message box of the program over the main window, saves a picture
  // of the screen as `screenshot` (unless empty), answers it with `key` and waits until it
  // has gone. The page's script goes on only after the answer, so nothing may ask the
  // page anything while a box is open.
  void answerMessageBox(const std::string& caption, const std::string& key,
                        const std::string& screenshot = "") {
    std::optional<std::string> box = robot::findOtherWindow(caption, window_, milliseconds(20000));
    ASSERT_TRUE(box.has_value()) << "no message box " << caption << " for " << screenshot;
    std::this_thread::sleep_for(milliseconds(300));
    if (!screenshot.empty()) {
      EXPECT_FALSE(saveScreenshot("root", screenshot).empty());
    }
    ASSERT_TRUE(robot::pressKeys(*box, {key}));
    for (int i = 0; i < 100; ++i) {
      const auto open = robot::windows(caption);
      if (std::find(open.begin(), open.end(), *box) == open.end()) return;
      std::this_thread::sleep_for(milliseconds(100));
    }
    FAIL() << "the message box " << screenshot << " stayed open";
  }

  // The last code the simulator "texted", with the operation type it was sent for.
  std::optional<json> lastTextMessage() const {
    std::ifstream in(outbox_);
    std::string line;
    std::string last;
    while (std::getline(in, line)) {
      if (!line.empty()) last = line;
    }
    if (last.empty()) return std::nullopt;
    return json::parse(last, nullptr, false);
  }

  std::string outbox_;
  std::string pfxFile_;
  int offsetX_ = 0;
  int offsetY_ = 0;
  std::unique_ptr<test::GatewaySimProcess> gateway_;
  std::unique_ptr<test::ProgramsUseSimulator> programsUseGateway_;
};

// The page's state a person sees: the function buttons, the fields and the PFX path.
constexpr char kPageState[] = R"JS(
  const disabled = (id) => document.getElementById(id).disabled;
  return {
    enabled: ['btnApplyCert', 'btnRenewCert', 'btnQrySvrCert', 'btnImpCert', 'btnExpCert',
              'btnChgUsrPwd', 'btnDepCert'].filter((id) => !disabled(id)),
    idno: [document.getElementById('idno').value, disabled('idno'), disabled('pwd')],
    login: document.getElementById('btnLogin').value,
    pfxFilePath: document.getElementById('tdPfxFilePath').textContent,
    otpShown: getComputedStyle(document.getElementById('divOtpValidateDlg')).display !== 'none',
  };)JS";

TEST_F(MainPageTest, LogInThenPassTheOneTimePasswordPanel) {
  // The PFX file the program names for the user is there: before login the gateway's
  // "#cn#.pfx" leaves the bare extension; logged in, the identity number names it.
  const std::string beforeLogin =
      run("return eval('(' + window.external.getClientPfxFilePath() + ')').pfxFilePath;");
  ASSERT_EQ(std::filesystem::path(beforeLogin).filename(), ".pfx");
  pfxFile_ = std::filesystem::path(beforeLogin).parent_path() / "A123456789.pfx";
  std::filesystem::create_directories(std::filesystem::path(pfxFile_).parent_path());
  std::ofstream(pfxFile_) << "pfx";

  // Logged in: the buttons of the function status, the fields locked, the PFX file shown.
  const json loggedIn = {
      {"enabled",
       {"btnApplyCert", "btnRenewCert", "btnImpCert", "btnExpCert", "btnChgUsrPwd", "btnDepCert"}},
      {"idno", {"A123456789", true, true}},
      {"login", "登出"},
      {"pfxFilePath", pfxFile_},
      {"otpShown", false}};

  click("idno");
  ASSERT_TRUE(robot::pressKeys(window_, keysOf("a123456789")));
  click("pwd");
  ASSERT_TRUE(robot::pressKeys(window_, keysOf("demo1234")));
  ASSERT_TRUE(robot::pressKeys(window_, {"Return"}));
  // The program offers the security component this desktop lacks; then the page offers
  // to apply at once, which the user declines.
  answerMessageBox("^安控元件安裝提示$", "Escape");
  answerMessageBox(kMainWindowCaption, "Escape", "main-page-guided-start");

  EXPECT_TRUE(waitFor(kPageState, loggedIn));
  EXPECT_EQ(gateway_->journalOf("doLogin").size(), 1u);
  EXPECT_FALSE(saveScreenshot(window_, "main-page-logged-in").empty());

  click("btnApplyCert");
  EXPECT_TRUE(
      waitFor("return [document.getElementById('divOtpValidateDlg').style.display, "
              "document.getElementById('tdCellPhoneNo').textContent];",
              {"block", "0912***678"}));
  EXPECT_FALSE(saveScreenshot(window_, "main-page-otp-panel").empty());

  click("btnSendOtp");
  answerMessageBox(kMainWindowCaption, "Return", "main-page-otp-sent");
  const std::optional<json> message = lastTextMessage();
  ASSERT_TRUE(message.has_value() && message->is_object()) << "nothing in " << outbox_;
  EXPECT_EQ(message->value("opType", ""), "1") << message->dump();
  const std::string code = message->value("code", "");
  ASSERT_EQ(code.size(), 6u) << message->dump();
  EXPECT_TRUE(waitFor("return document.activeElement.id;", "otpCode"));
  ASSERT_TRUE(robot::pressKeys(window_, keysOf(code)));
  EXPECT_TRUE(waitFor("return document.getElementById('otpCode').value;", code));
  EXPECT_FALSE(saveScreenshot(window_, "main-page-otp-code").empty());

  click("btnOtpValidate");
  // The code is right; the application shows its agreement, which the user closes, and
  // the page reports the declined agreement.
  answerMessageBox(kMainWindowCaption, "Return", "main-page-otp-correct");
  answerMessageBox("^憑證管理中心用戶約定條款$", "Escape", "main-page-agreement");
  answerMessageBox(kMainWindowCaption, "Return", "main-page-apply-declined");
  EXPECT_TRUE(waitFor(kPageState, loggedIn));
  const auto verifications = gateway_->journalOf("doVerifyOTP");
  ASSERT_EQ(verifications.size(), 1u);
  EXPECT_NE(verifications[0].value("reply", "").find("<rtnCode>0</rtnCode>"), std::string::npos)
      << verifications[0].dump();
  // The page set its buttons again after the application.
  EXPECT_EQ(gateway_->journalOf("getFnStatus").size(), 2u);
  EXPECT_FALSE(saveScreenshot(window_, "main-page-after-otp").empty());
}

TEST_F(MainPageTest, ALoginWhileAnotherValoWorksInTheHomeSaysSoAndSendsNothing) {
  const char* home = std::getenv("VALO_HOME");
  ASSERT_NE(home, nullptr);
  // Another program's hold, as the terminal's looks from here.
  std::optional<FileLock> other =
      FileLock::acquireWithin(std::string(home) + "/.lock", milliseconds(0));
  ASSERT_TRUE(other.has_value());
  constexpr char kLoginState[] = R"JS(
    return [document.getElementById('btnLogin').value, document.getElementById('idno').disabled];)JS";

  click("idno");
  ASSERT_TRUE(robot::pressKeys(window_, keysOf("a123456789")));
  click("pwd");
  ASSERT_TRUE(robot::pressKeys(window_, keysOf("demo1234")));
  ASSERT_TRUE(robot::pressKeys(window_, {"Return"}));
  // The program says why; the page then reports the failed login as it reports any.
  answerMessageBox(kMainWindowCaption, "Return", "main-page-home-busy");
  answerMessageBox(kMainWindowCaption, "Return", "main-page-home-busy-login-failed");
  EXPECT_TRUE(waitFor(kLoginState, {"登入", false}));
  EXPECT_TRUE(gateway_->journalOf("doLogin").empty());

  // Once the other program is done, the same login goes through.
  other.reset();
  click("btnLogin");
  answerMessageBox("^安控元件安裝提示$", "Escape");
  answerMessageBox(kMainWindowCaption, "Escape");
  EXPECT_TRUE(waitFor(kLoginState, {"登出", true}));
  EXPECT_EQ(gateway_->journalOf("doLogin").size(), 1u);
}

}  // namespace
}  // namespace valo::desktoptest
