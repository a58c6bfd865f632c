#ifndef VALO_GATEWAY_CLIENT_ADDRESS_H_
#define VALO_GATEWAY_CLIENT_ADDRESS_H_

#include <sys/socket.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gateway/gateway_endpoint.h"

namespace valo {

// Where the local fallback address comes from: this machine's host name and what the
// resolver lists for it. systemHostLookup() asks the system; tests give fixed answers.
struct HostLookup {
  // The host name; nullopt when it cannot be read.
  std::function<std::optional<std::string>()> hostName;
  // The addresses the resolver lists for `host` (IPv4 asked for, datagram sockets,
  // passive), in the resolver's order; nullopt when the name does not resolve.
  std::function<std::optional<std::vector<sockaddr_storage>>(const std::string& host)> resolve;
};

// gethostname and getaddrinfo.
HostLookup systemHostLookup();

// The client's public IPv4 address for the login: the first echo service's answer
// reduced to its digits and dots, else the second's, else localIpv4Address(). Never
// fails; at worst the empty text. Nothing is shown to the user.
std::string discoverClientAddress(const GatewayEndpoint& endpoint,
                                  const HostLookup& lookup = systemHostLookup());

// The dotted-decimal text of the last IPv4 address the resolver lists for this machine's
// host name (entries of other families are passed over); empty when the name cannot be
// read or resolved.
std::string localIpv4Address(const HostLookup& lookup = systemHostLookup());

}  // namespace valo

#endif  // VALO_GATEWAY_CLIENT_ADDRESS_H_
