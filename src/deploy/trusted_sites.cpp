/*
 * Adds a host to the current user's Internet Settings trusted-sites zone. trustedSiteHostOf takes
 * the host from an http or https URL, and registerTrustedSite sends IPv4 addresses to a numbered
 * "Range" key and any other host to a "Domains" key. Both kinds of key get the trusted-sites zone
 * number for the http and https values.
 */
#include "deploy/trusted_sites.h"

#include <algorithm>

#include "deploy/registry_text.h"

namespace valo {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

constexpr char kZoneMap[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\";
constexpr uint32_t kTrustedSitesZone = 2;
constexpr int kMaxRangeNumber = 999;

// Four dot-separated runs of digits ("^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$").
bool isIpv4Address(const std::string& host) {
  // Each pass reads one run of digits; runs of any length pass, and a fifth run or an empty run
  // fails.
  int runs = 0;
  size_t at = 0;
  while (true) {
    const size_t start = at;
    while (at < host.size() && host[at] >= '0' && host[at] <= '9') ++at;
    if (at == start) return false;
    ++runs;
    if (at == host.size()) return runs == 4;
    if (host[at] != '.' || runs == 4) return false;
    ++at;
  }
}

void registerDomain(platform::Registry& registry, const std::string& host) {
  const std::string key = std::string(kZoneMap) + "Domains\\" + host;
  // When the key cannot be created, no values are written.
  if (!registry.createKey(RegistryRoot::kCurrentUser, key)) return;
  registry.setValues(RegistryRoot::kCurrentUser, key,
                     {{"http", RegistryValue::Dword(kTrustedSitesZone)},
                      {"https", RegistryValue::Dword(kTrustedSitesZone)}});
}

// The "Range%d" key that holds `address`, else the lowest free one; "" when every number
// up to 999 is taken.
std::string rangeKeyFor(platform::Registry& registry, const std::string& ranges,
                        const std::string& address) {
  // An existing Range key for the same address is reused, so repeated registration adds no
  // duplicates.
  for (const std::string& name : registry.subKeys(RegistryRoot::kCurrentUser, ranges)) {
    const std::string key = ranges + "\\" + name;
    if (readRegistryText(registry, RegistryRoot::kCurrentUser, key, ":Range") == address) {
      return key;
    }
  }
  // Free numbers are tried from 1 upward; Range1 and Range2 being taken gives Range3.
  for (int n = 1; n <= kMaxRangeNumber; ++n) {
    const std::string key = ranges + "\\Range" + std::to_string(n);
    if (!registry.keyExists(RegistryRoot::kCurrentUser, key)) return key;
  }
  return "";
}

void registerRange(platform::Registry& registry, const std::string& address) {
  const std::string ranges = std::string(kZoneMap) + "Ranges";
  // Nothing is registered when the Ranges key does not already exist.
  if (!registry.keyExists(RegistryRoot::kCurrentUser, ranges)) return;
  const std::string key = rangeKeyFor(registry, ranges, address);
  // With all 999 numbers taken, the address is not registered.
  if (key.empty()) return;
  registry.setValues(RegistryRoot::kCurrentUser, key,
                     {{":Range", RegistryValue::String(address)},
                      {"http", RegistryValue::Dword(kTrustedSitesZone)},
                      {"https", RegistryValue::Dword(kTrustedSitesZone)}});
}

}  // namespace

std::string trustedSiteHostOf(const std::string& url) {
  size_t hostStart;
  if (url.rfind("http://", 0) == 0) {
    hostStart = 7;
  } else if (url.rfind("https://", 0) == 0) {
    hostStart = 8;
  } else {
    // A string without an http or https scheme is returned unchanged.
    return url;
  }
  const size_t hostEnd = std::min(url.find_first_of(":/", hostStart), url.size());
  // The rest of the URL may not hold a line break (the "." of the expression).
  if (hostEnd == hostStart || url.find_first_of("\r\n", hostEnd) != std::string::npos) return url;
  return url.substr(hostStart, hostEnd - hostStart);
}

// Dotted numbers go to Ranges and every other host to Domains.
void registerTrustedSite(platform::Registry& registry, const std::string& host) {
  if (isIpv4Address(host)) {
    registerRange(registry, host);
  } else {
    registerDomain(registry, host);
  }
}

}  // namespace valo
