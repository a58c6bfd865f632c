/*
 * Builds the multi-line about text for valo-cli from the gateway endpoint: the version, the host
 * and port read from the base URL, whether the build targets the demo simulator, whether a CA is
 * pinned, the echo services and the code page.
 */
#include "app/cli/about_text.h"

#include <optional>

#include "gateway/curl_handle.h"
#include "session/sys_config.h"

namespace valo::cli {

std::string aboutText(const GatewayEndpoint& endpoint, bool demoSimulator) {
  std::string text = std::string("valo-cli ") + kClientVersion + "\n";
  const std::optional<HttpTarget> target = parseHttpTarget(endpoint.baseUrl);
  text += "Gateway host: ";
  // A base URL that parseHttpTarget cannot read still yields a line of text instead of a failure.
  text += target ? target->host + ":" + std::to_string(target->port) : "(unreadable URL)";
  text += "\nGateway URL: " + endpoint.baseUrl + "\n";
  text += demoSimulator ? "Built for: the demo simulator (" + std::string(kGatewayUrlVariable) +
                              " may point it elsewhere)\n"
                        : "Built for: this gateway only (the environment cannot redirect it)\n";
  text += "Pinned CA: ";
  text += endpoint.pinnedCaPem.empty() ? "none (the system trust store alone)" : "built in";
  text += "\nAddress echo services: " + endpoint.echoUrl1 + " " + endpoint.echoUrl2 + "\n";
  text += "Code page: " + endpoint.wireCodePage + "\n";
  return text;
}

}  // namespace valo::cli
