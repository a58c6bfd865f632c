/*
 * Checks how the gateway endpoint is assembled. withSimulatorAddresses replaces only the three
 * URLs, and only with non-empty values from a lookup function. The key, the pinned CA, the code
 * page and the time-out are left as given. programGatewayEndpoint applies this in the demo build
 * by reading process variables through LinuxEnvironment, and falls back to the built-in endpoint's
 * values when a variable is unset.
 */
#include "gateway/gateway_endpoint.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/linux/linux_environment.h"
#include "support/temp_home.h"

namespace valo {
namespace {

// Every field holds a distinct value, so a test can tell which fields the override replaced.
GatewayEndpoint sample() {
  GatewayEndpoint endpoint;
  endpoint.baseUrl = "https://127.0.0.1:8443/VEZIR/api/";
  endpoint.publicKeyPem = "KEY";
  endpoint.pinnedCaPem = "CA";
  endpoint.echoUrl1 = "http://127.0.0.1:8081/";
  endpoint.echoUrl2 = "http://127.0.0.1:8082/";
  endpoint.wireCodePage = "CP950";
  endpoint.replyTimeoutMs = 5000;
  return endpoint;
}

TEST(GatewayEndpointTest, TheEnvironmentMovesOnlyTheAddresses) {
  const std::map<std::string, std::string> variables = {
      {"VALO_GATEWAY_URL", "https://127.0.0.1:40001/VEZIR/api/"},
      {"VALO_GATEWAY_ECHO_URL_2", "http://127.0.0.1:40003/"},
      {"VALO_GATEWAY_ECHO_URL_1", ""}};  // empty: keeps the built-in one
  // The lookup returns "" for a name it does not know, so an unset variable and an empty one keep
  // the built-in address in the same way.
  const GatewayEndpoint moved =
      withSimulatorAddresses(sample(), [&variables](const std::string& name) {
        auto found = variables.find(name);
        return found == variables.end() ? std::string() : found->second;
      });
  EXPECT_EQ(moved.baseUrl, "https://127.0.0.1:40001/VEZIR/api/");
  EXPECT_EQ(moved.echoUrl1, "http://127.0.0.1:8081/");
  EXPECT_EQ(moved.echoUrl2, "http://127.0.0.1:40003/");
  // The simulator still has to hold the demo keys.
  EXPECT_EQ(moved.publicKeyPem, "KEY");
  EXPECT_EQ(moved.pinnedCaPem, "CA");
  EXPECT_EQ(moved.wireCodePage, "CP950");
  EXPECT_EQ(moved.replyTimeoutMs, 5000);
}

TEST(GatewayEndpointTest, ADemoBuildTakesTheSimulatorFromTheEnvironment) {
  // The test build is the demo build; a build for a real gateway never reads these.
  ASSERT_TRUE(builtInEndpointIsDemo());
  // TempHome sets and clears the process variables that LinuxEnvironment reads; passing
  // std::nullopt to setVariable unsets a variable.
  test::TempHome home;
  platform::LinuxEnvironment environment;
  home.setVariable(kGatewayUrlVariable, "https://127.0.0.1:40001/VEZIR/api/");
  home.setVariable(kEchoUrl1Variable, std::nullopt);
  home.setVariable(kEchoUrl2Variable, std::nullopt);
  const GatewayEndpoint endpoint = programGatewayEndpoint(environment);
  EXPECT_EQ(endpoint.baseUrl, "https://127.0.0.1:40001/VEZIR/api/");
  EXPECT_EQ(endpoint.echoUrl1, builtInGatewayEndpoint().echoUrl1);
  EXPECT_EQ(endpoint.publicKeyPem, builtInGatewayEndpoint().publicKeyPem);
  // The time-out comes from the built-in endpoint, since no variable affects it.
  EXPECT_GT(endpoint.replyTimeoutMs, 0);

  // Once the URL variable is unset, the built-in base URL comes back.
  home.setVariable(kGatewayUrlVariable, std::nullopt);
  EXPECT_EQ(programGatewayEndpoint(environment).baseUrl, builtInGatewayEndpoint().baseUrl);
}

}  // namespace
}  // namespace valo
