#ifndef VALO_GATEWAY_GATEWAY_ENDPOINT_H_
#define VALO_GATEWAY_GATEWAY_ENDPOINT_H_

#include <functional>
#include <string>

#include "platform/environment.h"

namespace valo {

// Everything that names the registration-authority gateway. The program has one built
// in (chosen when it is built); tests make their own.
struct GatewayEndpoint {
  // Base URL of the actions, ending in "/VEZIR/api/"; an action's URL is this text with
  // the action name appended.
  std::string baseUrl;
  // The gateway's RSA-2048 public key (PEM SubjectPublicKeyInfo) that seals request
  // values and opens replies.
  std::string publicKeyPem;
  // PEM certificates trusted for TLS in addition to the system trust store (the gateway
  // operator's CA); empty for the system store alone.
  std::string pinnedCaPem;
  // The two public-address echo services, tried in this order.
  std::string echoUrl1;
  std::string echoUrl2;
  // The gateway's code page (iconv name) of request plaintext and reply text.
  std::string wireCodePage = "CP950";
  // The longest one post may take, connection to last byte of the reply. A gateway that
  // accepts the connection and never answers would otherwise hold the program (whose
  // window waits on the post) for good; running out of time is a network error. The
  // built-in value is the build's VALO_GATEWAY_REPLY_TIMEOUT_MS.
  long replyTimeoutMs = kDefaultReplyTimeoutMs;
  static constexpr long kDefaultReplyTimeoutMs = 60000;
};

// The endpoint compiled into this build.
GatewayEndpoint builtInGatewayEndpoint();

// Whether the endpoint compiled in is the demo simulator's (its envelope key is the demo
// key). Only such a build lets the environment say where the simulator listens.
bool builtInEndpointIsDemo();

// The environment variables that move the demo simulator: the base URL of the actions and
// the two echo services.
inline constexpr char kGatewayUrlVariable[] = "VALO_GATEWAY_URL";
inline constexpr char kEchoUrl1Variable[] = "VALO_GATEWAY_ECHO_URL_1";
inline constexpr char kEchoUrl2Variable[] = "VALO_GATEWAY_ECHO_URL_2";

// `endpoint` with the addresses that `variable` names (non-empty values of the three
// variables above) in place of its own. The key, the pinned CA and the code page stay:
// a simulator elsewhere still has to prove it holds the demo keys.
GatewayEndpoint withSimulatorAddresses(
    GatewayEndpoint endpoint, const std::function<std::string(const std::string&)>& variable);

// The endpoint a front end talks to: the built-in one, moved by the environment only
// when it is the demo simulator's. A build for a real gateway cannot be redirected.
GatewayEndpoint programGatewayEndpoint(const platform::Environment& environment);

}  // namespace valo

#endif  // VALO_GATEWAY_GATEWAY_ENDPOINT_H_
