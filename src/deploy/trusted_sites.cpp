#include "deploy/trusted_sites.h"

#include <regex>

#include "deploy/registry_text.h"

namespace valo {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

constexpr char kZoneMap[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\";
constexpr uint32_t kTrustedSitesZone = 2;
constexpr int kMaxRangeNumber = 999;

bool isIpv4Address(const std::string& host) {
  static const std::regex kDottedQuad(R"(^[0-9]+\.[0-9]+\.[0-9]+\.[0-9]+$)");
  return std::regex_match(host, kDottedQuad);
}

void registerDomain(platform::Registry& registry, const std::string& host) {
  const std::string key = std::string(kZoneMap) + "Domains\\" + host;
  if (!registry.createKey(RegistryRoot::kCurrentUser, key)) return;
  registry.setValues(RegistryRoot::kCurrentUser, key,
                     {{"http", RegistryValue::Dword(kTrustedSitesZone)},
                      {"https", RegistryValue::Dword(kTrustedSitesZone)}});
}

// The "Range%d" key that holds `address`, else the lowest free one; "" when every number
// up to 999 is taken.
std::string rangeKeyFor(platform::Registry& registry, const std::string& ranges,
                        const std::string& address) {
  for (const std::string& name : registry.subKeys(RegistryRoot::kCurrentUser, ranges)) {
    const std::string key = ranges + "\\" + name;
    if (readRegistryText(registry, RegistryRoot::kCurrentUser, key, ":Range") == address) {
      return key;
    }
  }
  for (int n = 1; n <= kMaxRangeNumber; ++n) {
    const std::string key = ranges + "\\Range" + std::to_string(n);
    if (!registry.keyExists(RegistryRoot::kCurrentUser, key)) return key;
  }
  return "";
}

void registerRange(platform::Registry& registry, const std::string& address) {
  const std::string ranges = std::string(kZoneMap) + "Ranges";
  if (!registry.keyExists(RegistryRoot::kCurrentUser, ranges)) return;
  const std::string key = rangeKeyFor(registry, ranges, address);
  if (key.empty()) return;
  registry.setValues(RegistryRoot::kCurrentUser, key,
                     {{":Range", RegistryValue::String(address)},
                      {"http", RegistryValue::Dword(kTrustedSitesZone)},
                      {"https", RegistryValue::Dword(kTrustedSitesZone)}});
}

}  // namespace

void registerTrustedSite(platform::Registry& registry, const std::string& host) {
  if (isIpv4Address(host)) {
    registerRange(registry, host);
  } else {
    registerDomain(registry, host);
  }
}

}  // namespace valo
