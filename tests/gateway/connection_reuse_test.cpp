// A client's requests to its gateway share one kept-alive connection, and a connection
// the gateway closed or broke costs nothing but a new one.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "gateway/sim_fixture.h"

namespace valo::test {
namespace {

class ConnectionReuseTest : public SimTest {
 protected:
  void startWith(const std::string& scenario, int idleCloseSeconds = 0) {
    GatewaySimProcess::Options options;
    options.scenario = scenario;
    options.idleCloseSeconds = idleCloseSeconds;
    sim_ = std::make_unique<GatewaySimProcess>(options);
    ASSERT_TRUE(sim_->ready()) << sim_->error();
    client_ = std::make_unique<GatewayClient>(sim_->endpoint(), ui_);
  }

  int postSession(GatewayClient& client, const std::string& action) {
    std::string reply;
    return client.postSessionEnvelope(kSessionKey, client.actionUrl(action),
                                      {{"version", "1.3"}, {"trash", ""}}, reply);
  }
  int postLogin(GatewayClient& client) {
    std::string reply;
    return client.postRsaEnvelope(client.actionUrl("doLogin"),
                                  {{"id", "A123456789"}, {"pwd", "demo1234"}}, reply);
  }

  // The connection of every gateway request so far, in order.
  std::vector<int> connections() const {
    std::vector<int> ports;
    for (const auto& line : sim_->journal()) {
      if (line.value("listener", "") == "https") ports.push_back(line.value("connection", 0));
    }
    return ports;
  }
};

TEST_F(ConnectionReuseTest, OneClientsRequestsShareOneConnectionAndAnotherClientHasItsOwn) {
  ASSERT_NO_FATAL_FAILURE(startWith(kSessionScenario));
  ASSERT_EQ(postLogin(*client_), 0);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);

  GatewayClient other(sim_->endpoint(), ui_);
  ASSERT_EQ(postSession(other, "iAmAlive"), 0);
  ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);

  const std::vector<int> seen = connections();
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_GT(seen[0], 0);
  // The first client's eight requests, before and after the other's, on one connection.
  EXPECT_EQ(std::set<int>(seen.begin(), seen.begin() + 7), std::set<int>{seen[0]});
  EXPECT_EQ(seen[8], seen[0]);
  EXPECT_NE(seen[7], seen[0]);
  EXPECT_TRUE(ui_.messageTexts().empty());
}

TEST_F(ConnectionReuseTest, AConnectionTheGatewayClosedWhileIdleIsReplacedUnnoticed) {
  ASSERT_NO_FATAL_FAILURE(startWith(kSessionScenario, /*idleCloseSeconds=*/1));
  ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);
  // Longer than the gateway keeps an idle connection.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);
  ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);

  const std::vector<int> seen = connections();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[1], seen[0]);
  EXPECT_EQ(seen[2], seen[1]);
  EXPECT_TRUE(ui_.messageTexts().empty());
  EXPECT_EQ(sim_->journalOf("iAmAlive").size(), 3u);
}

TEST_F(ConnectionReuseTest, AKeptConnectionBrokenUnderARequestIsANetworkErrorNotASecondPost) {
  // The second keep-alive breaks the connection it came over without an answer. Sending
  // it again on a new connection could run an action twice; it fails instead, as a lost
  // answer does, and the next request opens a new connection.
  ASSERT_NO_FATAL_FAILURE(startWith(R"({"sessions": [{"aeskey": "0123456789abcdefTAIL",
      "user": "A123456789"}], "faults": {"iAmAlive": {"resetConnection": true, "after": 1,
      "times": 2}}})"));
  ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);
  EXPECT_EQ(postSession(*client_, "iAmAlive"), 59999);
  ASSERT_EQ(ui_.messageTexts().size(), 1u);
  EXPECT_EQ(ui_.messageTexts()[0].rfind("與伺服器(127.0.0.1:" + std::to_string(sim_->httpsPort()) +
                                            ")間網路連線發生錯誤!!\n[",
                                        0),
            0u)
      << ui_.messageTexts()[0];
  EXPECT_EQ(sim_->journalOf("iAmAlive").size(), 2u);

  ASSERT_EQ(postSession(*client_, "iAmAlive"), 0);
  const std::vector<int> seen = connections();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1], seen[0]);
  EXPECT_NE(seen[2], seen[0]);
}

}  // namespace
}  // namespace valo::test
