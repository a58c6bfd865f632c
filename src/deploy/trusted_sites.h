#ifndef VALO_DEPLOY_TRUSTED_SITES_H_
#define VALO_DEPLOY_TRUSTED_SITES_H_

#include <string>

#include "platform/registry.h"

namespace valo {

// Puts `host` into the current user's Trusted sites zone (zone 2, values "http" and
// "https") of the Internet settings ZoneMap under HKEY_CURRENT_USER. A host of four
// dot-separated digit groups is an IPv4 range entry: the ":Range" value of a "Range%d" key
// under ZoneMap\Ranges, reusing the key that holds the address already, else the lowest
// free number up to 999; nothing is written when the Ranges key is missing or all numbers
// are taken. Any other host is one key named after the whole host under ZoneMap\Domains.
// Failures are silent: the deployment goes on either way.
void registerTrustedSite(platform::Registry& registry, const std::string& host);

// The host of a `depCert.targetUrl` item: what "^https?://([^:/]+).*$" gives as "$1" (the
// text between the scheme and the first ":" or "/"), the item unchanged when it has
// another shape.
std::string trustedSiteHostOf(const std::string& url);

}  // namespace valo

#endif  // VALO_DEPLOY_TRUSTED_SITES_H_
