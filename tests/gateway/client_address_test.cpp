/*
 * Checks how discoverClientAddress picks the address a client reports, using the simulator's two
 * echo services and a fixed host lookup. The first service is asked at "/" with no Accept header.
 * From its answer only the digits and dots are kept, and a usable answer ends the search. A
 * failing, empty or digit-free answer, or a silent service past replyTimeoutMs, passes the turn to
 * the second service. If both services fail, the result falls back to localIpv4Address, which
 * picks the last IPv4 entry that the host name resolves to, or "" when there is none.
 */
#include "gateway/client_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include "gateway/sim_fixture.h"
#include "support/closed_port.h"

namespace valo::test {
namespace {

// Port, scope and padding stay zero from the value-initialized storage, so two calls with the same
// text give identical bytes.
sockaddr_storage ipv4(const char* text) {
  sockaddr_storage storage{};
  auto* address = reinterpret_cast<sockaddr_in*>(&storage);
  address->sin_family = AF_INET;
  inet_pton(AF_INET, text, &address->sin_addr);
  return storage;
}

// Same as ipv4 for an IPv6 address; these entries exist only so the local-address cases can show
// that non-IPv4 families are skipped.
sockaddr_storage ipv6(const char* text) {
  sockaddr_storage storage{};
  auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
  address->sin6_family = AF_INET6;
  inet_pton(AF_INET6, text, &address->sin6_addr);
  return storage;
}

// A machine named "trader-pc" whose name resolves to `addresses` (nullopt: not at all).
HostLookup fixedLookup(std::optional<std::vector<sockaddr_storage>> addresses) {
  // The host name is always "trader-pc". Resolving any other name gives nullopt, so a lookup that
  // asks for a different name falls into the "does not resolve" case.
  HostLookup lookup;
  lookup.hostName = [] { return std::optional<std::string>("trader-pc"); };
  lookup.resolve = [addresses](const std::string& host) {
    return host == "trader-pc" ? addresses : std::nullopt;
  };
  return lookup;
}

const HostLookup kTwoAddresses =
    fixedLookup(std::vector<sockaddr_storage>{ipv4("192.168.1.20"), ipv4("10.0.0.8")});

class ClientAddressTest : public SimTest {
 protected:
  // Each call starts a fresh simulator whose echo services 1 and 2 answer as the given JSON
  // describes. The journal therefore holds only this discovery's requests.
  std::string discover(const std::string& echo1, const std::string& echo2) {
    startSim(R"({"echo": {"1": )" + echo1 + R"(, "2": )" + echo2 + "}}");
    return discoverClientAddress(sim_->endpoint(), kTwoAddresses);
  }
};

TEST_F(ClientAddressTest, LineBreakIsRemoved) {
  EXPECT_EQ(discover(R"({"body": "203.0.113.7\r\n"})", R"({"body": "198.51.100.2"})"),
            "203.0.113.7");
  ASSERT_EQ(sim_->journal().size(), 1u);  // the second service is not asked
  // At the root path, with no Accept header: the program asks for no particular types.
  EXPECT_EQ(sim_->journal()[0]["path"], "/");
  EXPECT_EQ(sim_->journal()[0]["accept"], nullptr);
}

TEST_F(ClientAddressTest, DigitsOfAnyAnswerAreTaken) {
  // Every character other than a digit or a dot is dropped. From "<p>Error 404 at 10.30</p>" this
  // keeps "404" and "10.30", giving "40410.30", so the answer is not checked as an address.
  EXPECT_EQ(discover(R"({"body": "<p>Error 404 at 10.30</p>"})", "{}"), "40410.30");
}

// A service that takes the connection and never answers holds the login no longer than
// the endpoint's time-out; the next service answers.
TEST_F(ClientAddressTest, ASilentServiceGivesWayAfterTheTimeOut) {
  // Service 1 delays ten minutes (600000 ms). The test can only finish by the 3000 ms time-out
  // moving on to service 2.
  startSim(R"({"echo": {"1": {"delayMs": 600000}, "2": {"body": "198.51.100.2\n"}}})");
  GatewayEndpoint endpoint = sim_->endpoint();
  endpoint.replyTimeoutMs = 3000;
  EXPECT_EQ(discoverClientAddress(endpoint, kTwoAddresses), "198.51.100.2");
}

// Parameterized by the first service's failing answer; the same answer is then used for both
// services.
class FailingFirstServiceTest : public ClientAddressTest,
                                public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingFirstServiceTest, FallsToTheSecondThenToTheLocalAddress) {
  // Service 2 rescues a bad first answer. sim_.reset() drops this simulator so that the next
  // discover starts one with an empty journal.
  EXPECT_EQ(discover(GetParam(), R"({"body": "198.51.100.2\n"})"), "198.51.100.2");
  sim_.reset();
  EXPECT_EQ(discover(GetParam(), GetParam()), "10.0.0.8");
  EXPECT_EQ(sim_->journal().size(), 2u);
}

std::string answerName(const ::testing::TestParamInfo<const char*>& info) {
  // Indexed by position, so these names must follow the order of the Values list below.
  static const char* const kNames[] = {"ErrorStatus", "EmptyBody", "NoDigits"};
  return kNames[info.index];
}

// The 500 answer carries a well-formed address, which shows that an error status is refused
// whatever its body holds.
INSTANTIATE_TEST_SUITE_P(Answers, FailingFirstServiceTest,
                         ::testing::Values(R"({"status": 500, "body": "1.2.3.4"})",
                                           R"({"body": ""})", R"({"body": "no address here"})"),
                         answerName);

TEST(LocalAddressTest, TheLastIpv4AddressOfTheResolversListWins) {
  struct Case {
    const char* name;
    HostLookup lookup;
    const char* expected;
  };
  // The name cannot be read, even though resolve would still answer for "trader-pc".
  HostLookup nameless = kTwoAddresses;
  nameless.hostName = [] { return std::optional<std::string>(); };
  const Case cases[] = {
      {"last of several", kTwoAddresses, "10.0.0.8"},
      {"other families passed over",
       fixedLookup(std::vector<sockaddr_storage>{ipv4("172.16.5.4"), ipv6("2001:db8::1")}),
       "172.16.5.4"},
      {"no IPv4 entry", fixedLookup(std::vector<sockaddr_storage>{ipv6("::1")}), ""},
      {"empty list", fixedLookup(std::vector<sockaddr_storage>{}), ""},
      {"name does not resolve", fixedLookup(std::nullopt), ""},
      {"name cannot be read", nameless, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(localIpv4Address(c.lookup), c.expected) << c.name;
}

TEST(LocalAddressTest, UnreachableServicesFallToTheLocalAddress) {
  GatewayEndpoint endpoint;
  // Both echo URLs point at loopback ports from closedLoopbackPort, so the requests fail at
  // connect time rather than by time-out.
  endpoint.echoUrl1 = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
  endpoint.echoUrl2 = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
  EXPECT_EQ(discoverClientAddress(endpoint, kTwoAddresses), "10.0.0.8");
  // With no service reachable and the name unresolved, no address is known and the result is "".
  EXPECT_EQ(discoverClientAddress(endpoint, fixedLookup(std::nullopt)), "");
}

}  // namespace
}  // namespace valo::test
