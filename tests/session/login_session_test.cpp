// Login, logout and the function status against the simulator.
#include "session/login_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "session/function_status.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

using ProgressCall = platform::ScriptedUi::ProgressCall;
using std::chrono::milliseconds;

// Fixture for login, logout and keep-alive, with helpers that run one login and count
// address-lookup requests in the simulator's journal.
class LoginTest : public SessionSimTest {
 protected:
  // Everything login reports: its return code and the message, phone and email it writes through
  // references.
  struct Outcome {
    int code;
    std::string message;
    std::string phone;
    std::string email;
  };
  Outcome logIn(const std::string& id, const std::string& password) {
    Outcome out;
    // Phone and email start as "stale" so a test can see whether login overwrote them, for example
    // clearing them to "" on failure.
    out.phone = out.email = "stale";
    out.code = login(context(), id, password, out.message, out.phone, out.email);
    return out;
  }
  size_t echoRequests() const {
    size_t count = 0;
    // Counts journal lines whose service starts with "echo". value() gives "" for a line without a
    // service, which starts_with rejects, and the bool adds as 0 or 1.
    for (const auto& line : sim_->journal()) count += line.value("service", "").starts_with("echo");
    return count;
  }
};

// An empty id fails with 53901 before any doLogin post, yet the echo lookup still ran and the
// progress went from 0 of 100 to -1 with its failure text.
TEST_F(LoginTest, EmptyIdentityNumberStillLooksTheAddressUpAndShowsProgress) {
  ASSERT_NO_FATAL_FAILURE(start());
  const Outcome out = logIn("", kPassword);
  EXPECT_EQ(out.code, 53901);
  EXPECT_EQ(out.message, "<53901>使用者帳號空白()");
  EXPECT_EQ(out.phone, "");
  EXPECT_GE(echoRequests(), 1u);
  EXPECT_TRUE(posts("doLogin").empty());
  EXPECT_EQ(platform_.ui.progressCalls(),
            (std::vector<ProgressCall>{{"登入", "", 0, 100, "登入作業進行中, 請稍候 ..."},
                                       {"登入", "", -1, 100, "登入失敗"}}));
  // An early failure asks for no pause, sleeps nothing and leaves no session key.
  EXPECT_TRUE(platform_.ui.pauses().empty());
  EXPECT_TRUE(platform_.clock.sleeps().empty());
  EXPECT_EQ(context().sessionKey, "");
}

TEST_F(LoginTest, SuccessSetsTheSessionAndTheUsersEntries) {
  // The demo user with comma-joined phones and emails and its own session key; login passes each
  // string back unsplit.
  ASSERT_NO_FATAL_FAILURE(start(R"({"users": [{"id": "A123456789", "password": "demo1234",
      "phone": "0912345678,0987654321", "email": "a@example.com,b@example.com",
      "aeskey": "fedcba9876543210KEY"}]})"));
  const Outcome out = logIn(kUserId, kPassword);
  ASSERT_EQ(out.code, 0) << out.message;
  EXPECT_EQ(out.message, "(登入成功)");
  EXPECT_EQ(out.phone, "0912345678,0987654321");
  EXPECT_EQ(out.email, "a@example.com,b@example.com");
  EXPECT_EQ(context().sessionKey, "fedcba9876543210KEY");
  // The configuration was loaded before the user's entries went in.
  EXPECT_EQ(posts("getSysCfg").size(), 1u);
  EXPECT_EQ(context().config.get("userIdno"), kUserId);
  EXPECT_EQ(context().config.get("userIPAddress"), "127.0.0.1");
  EXPECT_EQ(context().config.get("userPhone"), out.phone);
  EXPECT_EQ(context().config.get("userEmail"), out.email);

  // The login post goes through the RSA envelope carrying exactly id, ip and pwd in that journal
  // order, with no envelope violations recorded.
  const auto post = posts("doLogin").at(0);
  EXPECT_EQ(post["envelope"], "rsa");
  EXPECT_EQ(parameterNames(post), (std::vector<std::string>{"id", "ip", "pwd"}));
  EXPECT_EQ(parameter(post, "ip"), "127.0.0.1");
  EXPECT_EQ(post["violations"], nlohmann::json::array());
  // The user interface is asked for a reading pause after each step; nothing on screen
  // to read here, so nothing sleeps.
  EXPECT_EQ(platform_.ui.pauses(),
            (std::vector<milliseconds>{milliseconds(500), milliseconds(500)}));
  EXPECT_TRUE(platform_.clock.sleeps().empty());
  // The login's requests to the gateway (the login and the configuration) went over one
  // connection.
  std::vector<int> connections;
  // Collects the connection number of every https journal line; a line without one counts as 0.
  for (const auto& line : sim_->journal()) {
    if (line.value("listener", "") == "https") connections.push_back(line.value("connection", 0));
  }
  // At least two https lines are needed, or a single distinct number would show nothing about
  // reuse.
  ASSERT_GE(connections.size(), 2u);
  EXPECT_EQ(std::set<int>(connections.begin(), connections.end()).size(), 1u);
  EXPECT_EQ(platform_.ui.progressCalls().back(),
            (ProgressCall{"登入", "", -1, 100, "登入作業已完成"}));
}

TEST_F(LoginTest, ReturnCodeMustBeExactlyZero) {
  // Strings that read as zero numerically, "00" and " 0", still fail with 53907 and the gateway's
  // message in parentheses.
  for (const char* rtnCode : {"00", " 0"}) {
    SCOPED_TRACE(std::string("rtnCode '") + rtnCode + "'");
    ASSERT_NO_FATAL_FAILURE(start(R"({"faults": {"doLogin": {"rtnCode": ")" + std::string(rtnCode) +
                                  R"(", "rtnMsg": "拒絕"}}})"));
    const Outcome out = logIn(kUserId, kPassword);
    EXPECT_EQ(out.code, 53907);
    EXPECT_EQ(out.message, "<53907>使用者登入失敗(拒絕)");
    EXPECT_EQ(out.phone, "");
    EXPECT_EQ(context().sessionKey, "");
    // A failed login writes none of the user's entries into the config.
    EXPECT_FALSE(context().config.entries().contains("userIdno"));
  }
}

// A reply with rtnCode 0, an empty rtnMsg, a phone and no email or aeskey element counts as
// success: the missing fields come back as empty strings and the user's entries are still written.
TEST_F(LoginTest, SuccessWithoutKeyLeavesTheKeyEmpty) {
  ASSERT_NO_FATAL_FAILURE(start(R"({"faults": {"doLogin": {"replyXml":
      "<r><rtnCode>0</rtnCode><rtnMsg/><phone>0911</phone></r>"}}})"));
  const Outcome out = logIn(kUserId, kPassword);
  EXPECT_EQ(out.code, 0);
  // The message is the empty rtnMsg in parentheses, with no code prefix because the login
  // succeeded.
  EXPECT_EQ(out.message, "()");
  EXPECT_EQ(out.phone, "0911");
  EXPECT_EQ(out.email, "");
  EXPECT_EQ(context().sessionKey, "");
  EXPECT_EQ(context().config.get("userIdno"), kUserId);
}

// A second login with wrong credentials must not clear or replace the key or the config entries
// the first one set.
TEST_F(LoginTest, FailedLoginLeavesAnEarlierSessionUntouched) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(logIn(kUserId, kPassword).code, 0);
  const std::string key = context().sessionKey;
  ASSERT_FALSE(key.empty());
  // A snapshot of every config entry, to compare after the failed login.
  const ParamMap before = context().config.entries();

  const Outcome wrong = logIn("B987654321", "secret");
  EXPECT_EQ(wrong.code, 53907);
  EXPECT_EQ(wrong.message, "<53907>使用者登入失敗(身分證字號或密碼錯誤)");
  EXPECT_EQ(context().sessionKey, key);
  EXPECT_EQ(context().config.entries(), before);
}

// A reply that is not XML gives 53905; an HTTP 500 gives the generic code 1 with its own message.
TEST_F(LoginTest, UnreadableReplyAndFailedPost) {
  ASSERT_NO_FATAL_FAILURE(start(R"({"faults": {"doLogin": {"notXml": true}}})"));
  Outcome out = logIn(kUserId, kPassword);
  EXPECT_EQ(out.code, 53905);
  EXPECT_EQ(out.message, "<53905>解析伺服器端回傳資訊失敗()");
  // No parse, no second step: one wait only.
  EXPECT_EQ(platform_.ui.pauses().size(), 1u);

  // start() stops the previous simulator and builds a fresh context, so this case begins with no
  // session.
  ASSERT_NO_FATAL_FAILURE(start(R"({"faults": {"doLogin": {"httpStatus": 500}}})"));
  out = logIn(kUserId, kPassword);
  EXPECT_EQ(out.code, 1);
  EXPECT_EQ(out.message, "<1>不明的錯誤()");
  EXPECT_EQ(context().sessionKey, "");
}

// The first logout meets a one-time HTTP 500 and returns 1, keeping the key. The retry succeeds
// with an empty message and clears the key.
TEST_F(LoginTest, LogoutAfterAFailedPostKeepsTheKey) {
  ASSERT_NO_FATAL_FAILURE(
      startLoggedIn(R"({"faults": {"doLogout": {"httpStatus": 500, "times": 1}}})"));
  std::string message;
  EXPECT_EQ(logout(context(), message), 1);
  EXPECT_EQ(message, "<1>不明的錯誤");
  EXPECT_EQ(context().sessionKey, kSessionKey);

  EXPECT_EQ(logout(context(), message), 0);
  EXPECT_EQ(message, "");
  EXPECT_EQ(context().sessionKey, "");
  // Logout travels in the session envelope and sends the client version 1.3.
  const auto post = posts("doLogout").back();
  EXPECT_EQ(post["envelope"], "session");
  EXPECT_EQ(parameter(post, "version"), "1.3");
}

// A refused logout (rtnCode 1) gives 54003 and an unreadable reply gives 54001; both leave the
// session key in place.
TEST_F(LoginTest, LogoutRefusedOrUnreadableKeepsTheKey) {
  ASSERT_NO_FATAL_FAILURE(
      startLoggedIn(R"({"faults": {"doLogout": {"rtnCode": "1", "times": 1}}})"));
  std::string message;
  EXPECT_EQ(logout(context(), message), 54003);
  EXPECT_EQ(message, "<54003>使用者登出失敗");
  EXPECT_EQ(context().sessionKey, kSessionKey);

  ASSERT_NO_FATAL_FAILURE(startLoggedIn(R"({"faults": {"doLogout": {"notXml": true}}})"));
  EXPECT_EQ(logout(context(), message), 54001);
  EXPECT_EQ(context().sessionKey, kSessionKey);
}

// Keep-alive posts exactly trash and version, with no violations, and shows no progress.
TEST_F(LoginTest, KeepAliveSendsVersionAndEmptyTrash) {
  ASSERT_NO_FATAL_FAILURE(startLoggedIn());
  keepAlive(context());
  const auto post = posts("iAmAlive").at(0);
  EXPECT_EQ(parameterNames(post), (std::vector<std::string>{"trash", "version"}));
  EXPECT_EQ(post["violations"], nlohmann::json::array());
  EXPECT_TRUE(platform_.ui.progressCalls().empty());
}

// Fixture for queryFnStatus, which returns the code and writes the message and status through
// references.
class FunctionStatusTest : public SessionSimTest {
 protected:
  struct Outcome {
    int code;
    std::string message;
    FunctionStatus status;
  };
  // The status starts as {"stale", 7, 7} so a test sees every field the query writes, including
  // zeroes on failure.
  Outcome query(const std::string& cn) {
    Outcome out;
    out.status = {"stale", 7, 7};
    out.code = queryFnStatus(context(), cn, out.message, out.status);
    return out;
  }
};

TEST_F(FunctionStatusTest, CountsAreReadByTheirLeadingDigits) {
  struct Case {
    const char* replyFields;
    int certCount;
    int effectCertCount;
  };
  // Each case's reply fields and the counts expected: 12abc reads as 12, while x1 and a missing
  // element read as 0.
  const Case cases[] = {
      {"<fnStatus>10001</fnStatus><effectCertCount>3</effectCertCount>", 0, 3},
      {"<fnStatus>10001</fnStatus><certCount>12abc</certCount><effectCertCount>x1"
       "</effectCertCount>",
       12, 0},
      // Only a digit may begin a count: a blank or a sign gives 0.
      {"<fnStatus>10001</fnStatus><certCount> 5</certCount><effectCertCount>-1"
       "</effectCertCount>",
       0, 0},
  };
  // Each case restarts the simulator with a reply built around its fields, so the journal and
  // session are fresh.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replyFields);
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(R"({"faults": {"getFnStatus": {"replyXml":
        "<r><rtnCode>0</rtnCode><rtnMsg>ok</rtnMsg>)" +
                                          std::string(c.replyFields) + R"(</r>"}}})"));
    const Outcome out = query(kCn);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.message, "");
    EXPECT_EQ(out.status.fnStatus, "10001");
    EXPECT_EQ(out.status.certCount, c.certCount);
    EXPECT_EQ(out.status.effectCertCount, c.effectCertCount);
  }
}

// On a gateway error the status is reset to empty and both counts to 0, not left stale.
TEST_F(FunctionStatusTest, GatewayErrorGivesEmptyStatusAndZeroCounts) {
  ASSERT_NO_FATAL_FAILURE(startLoggedIn(R"({"faults": {"getFnStatus": {"rtnCode": "1"}}})"));
  const Outcome out = query(kCn);
  EXPECT_EQ(out.code, 54103);
  EXPECT_EQ(out.message, "<54103>查詢失敗, 伺服器端回應查詢錯誤");
  EXPECT_EQ(out.status.fnStatus, "");
  EXPECT_EQ(out.status.certCount, 0);
  EXPECT_EQ(out.status.effectCertCount, 0);
}

TEST_F(FunctionStatusTest, EmptyCnFailedPostAndUnreadableReply) {
  ASSERT_NO_FATAL_FAILURE(startLoggedIn(R"({"faults": {"getFnStatus": {"notXml": true}}})"));
  // An empty cn fails with 54101 before anything is posted; the unreadable reply then gives 54105.
  EXPECT_EQ(query("").code, 54101);
  EXPECT_TRUE(posts("getFnStatus").empty());
  EXPECT_EQ(query(kCn).code, 54105);

  // A post that fails outright is reported as the gateway's refusal, not as its own code.
  context().sessionKey = "short";
  EXPECT_EQ(query(kCn).code, 54103);
}

}  // namespace
}  // namespace valo::test
