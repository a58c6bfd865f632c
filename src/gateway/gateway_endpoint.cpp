/*
 * Builds the gateway endpoint from the values compiled into the build. Only for the demo simulator
 * build can environment variables replace its base URL and its two echo URLs.
 */
#include "gateway/gateway_endpoint.h"

#include "gateway/built_in_endpoint.h"

namespace valo {

GatewayEndpoint builtInGatewayEndpoint() {
  GatewayEndpoint endpoint;
  endpoint.baseUrl = built_in::kBaseUrl;
  endpoint.publicKeyPem = built_in::kPublicKeyPem;
  endpoint.pinnedCaPem = built_in::kPinnedCaPem;
  endpoint.echoUrl1 = built_in::kEchoUrl1;
  endpoint.echoUrl2 = built_in::kEchoUrl2;
  endpoint.wireCodePage = built_in::kWireCodePage;
  endpoint.replyTimeoutMs = built_in::kReplyTimeoutMs;
  return endpoint;
}

bool builtInEndpointIsDemo() { return built_in::kIsDemoSimulator; }

GatewayEndpoint withSimulatorAddresses(
    GatewayEndpoint endpoint, const std::function<std::string(const std::string&)>& variable) {
  // Each variable name is paired with the field it overrides, so another overridable address is
  // one more row.
  const std::pair<const char*, std::string*> addresses[] = {
      {kGatewayUrlVariable, &endpoint.baseUrl},
      {kEchoUrl1Variable, &endpoint.echoUrl1},
      {kEchoUrl2Variable, &endpoint.echoUrl2}};
  for (const auto& [name, target] : addresses) {
    std::string value = variable(name);
    // An unset or empty variable keeps the built-in address.
    if (!value.empty()) *target = std::move(value);
  }
  return endpoint;
}

GatewayEndpoint programGatewayEndpoint(const platform::Environment& environment) {
  if (!builtInEndpointIsDemo()) return builtInGatewayEndpoint();
  return withSimulatorAddresses(builtInGatewayEndpoint(), [&environment](const std::string& name) {
    return environment.get(name);
  });
}

}  // namespace valo
