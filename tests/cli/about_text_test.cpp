/*
 * Checks the text aboutText builds from a gateway endpoint: the host and port taken from the base
 * URL, whether the build follows the environment, whether a CA is pinned, the echo services and
 * the code page.
 */
#include "app/cli/about_text.h"

#include <gtest/gtest.h>

namespace valo::cli {
namespace {

// An endpoint with an explicit port and no pinned CA, used as given and as a base to modify.
GatewayEndpoint brokerageEndpoint() {
  GatewayEndpoint endpoint;
  endpoint.baseUrl = "https://ra.broker.example:9443/VEZIR/api/";
  endpoint.publicKeyPem = "-----BEGIN PUBLIC KEY-----\n...\n";
  endpoint.echoUrl1 = "https://echo1.broker.example/";
  endpoint.echoUrl2 = "https://echo2.broker.example/";
  endpoint.wireCodePage = "CP950";
  return endpoint;
}

TEST(AboutTextTest, NamesTheGatewayOfARealBuild) {
  EXPECT_EQ(aboutText(brokerageEndpoint(), false),
            "valo-cli 1.3\n"
            "Gateway host: ra.broker.example:9443\n"
            "Gateway URL: https://ra.broker.example:9443/VEZIR/api/\n"
            "Built for: this gateway only (the environment cannot redirect it)\n"
            "Pinned CA: none (the system trust store alone)\n"
            "Address echo services: https://echo1.broker.example/ https://echo2.broker.example/\n"
            "Code page: CP950\n");
}

TEST(AboutTextTest, SaysADemoBuildFollowsTheEnvironment) {
  GatewayEndpoint endpoint = brokerageEndpoint();
  endpoint.baseUrl = "https://127.0.0.1/VEZIR/api/";
  endpoint.pinnedCaPem = "-----BEGIN CERTIFICATE-----\n...\n";
  // The second argument marks a demo build, which changes the Built for line.
  const std::string text = aboutText(endpoint, true);
  // The scheme's own port when the URL names none.
  EXPECT_NE(text.find("\nGateway host: 127.0.0.1:443\n"), std::string::npos) << text;
  EXPECT_NE(
      text.find("\nBuilt for: the demo simulator (VALO_GATEWAY_URL may point it elsewhere)\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("\nPinned CA: built in\n"), std::string::npos) << text;
}

}  // namespace
}  // namespace valo::cli
