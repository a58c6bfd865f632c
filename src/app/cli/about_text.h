#ifndef VALO_APP_CLI_ABOUT_TEXT_H_
#define VALO_APP_CLI_ABOUT_TEXT_H_

#include <string>

#include "gateway/gateway_endpoint.h"

namespace valo::cli {

// The text of --about: the client version and the gateway `endpoint` names (its host and
// port first, then the base URL, the TLS trust and the code page), so whoever builds or
// installs the client can see which gateway it was made for without contacting it.
// `demoSimulator` says the endpoint is the demo simulator's, which the environment may move.
std::string aboutText(const GatewayEndpoint& endpoint, bool demoSimulator);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_ABOUT_TEXT_H_
