/*
 * Finds the client's IPv4 address as text, trying the two HTTP echo services in turn and then the
 * address the resolver gives for the local host name. Each echo answer is reduced to digits and
 * dots, so an empty result from a service, whether from a failed request or an answer with no
 * digits, moves on to the next source. The local fallback goes through a HostLookup, whose system
 * version wraps gethostname and getaddrinfo.
 */
#include "gateway/client_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/result_codes.h"
#include "gateway/http_transport.h"

namespace valo {
namespace {

// Keeps only ASCII digits and dots (the answer filter "[^0-9\.]" removes everything
// else).
std::string digitsAndDots(const std::string& answer) {
  std::string kept;
  for (char c : answer) {
    if ((c >= '0' && c <= '9') || c == '.') kept.push_back(c);
  }
  return kept;
}

std::string askEchoService(const GatewayEndpoint& endpoint, const std::string& url) {
  std::string body;
  if (url.empty() ||
      httpGetBytes(endpoint.pinnedCaPem, url, body, endpoint.replyTimeoutMs) != code::kSuccess) {
    return std::string();
  }
  return digitsAndDots(body);
}

}  // namespace

HostLookup systemHostLookup() {
  HostLookup lookup;
  lookup.hostName = []() -> std::optional<std::string> {
    char hostName[1024] = {};
    // Passing one byte less than the zeroed buffer keeps a terminating zero even when the name is
    // truncated.
    if (gethostname(hostName, sizeof hostName - 1) != 0) return std::nullopt;
    return std::string(hostName);
  };
  lookup.resolve = [](const std::string& host) -> std::optional<std::vector<sockaddr_storage>> {
    addrinfo hints{};
    hints.ai_flags = AI_PASSIVE;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &raw) != 0) return std::nullopt;
    // Owns the resolver's list so it is freed on every return; each address is copied out before
    // that.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> list(raw, freeaddrinfo);
    std::vector<sockaddr_storage> addresses;
    for (const addrinfo* entry = list.get(); entry; entry = entry->ai_next) {
      // Entries without an address, or longer than a sockaddr_storage, are skipped so that memcpy
      // stays in bounds.
      if (!entry->ai_addr || entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
      sockaddr_storage address{};
      std::memcpy(&address, entry->ai_addr, entry->ai_addrlen);
      addresses.push_back(address);
    }
    return addresses;
  };
  return lookup;
}

std::string discoverClientAddress(const GatewayEndpoint& endpoint, const HostLookup& lookup) {
  std::string address = askEchoService(endpoint, endpoint.echoUrl1);
  if (address.empty()) address = askEchoService(endpoint, endpoint.echoUrl2);
  if (address.empty()) address = localIpv4Address(lookup);
  return address;
}

std::string localIpv4Address(const HostLookup& lookup) {
  std::optional<std::string> hostName = lookup.hostName();
  if (!hostName) return std::string();
  std::optional<std::vector<sockaddr_storage>> addresses = lookup.resolve(*hostName);
  if (!addresses) return std::string();

  std::string result;
  for (const sockaddr_storage& entry : *addresses) {
    if (entry.ss_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(&entry);
    // Each IPv4 entry overwrites result, so the last one listed wins; an entry that inet_ntop
    // rejects keeps the previous text.
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) result = text;
  }
  return result;
}

}  // namespace valo
