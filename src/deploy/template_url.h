#ifndef VALO_DEPLOY_TEMPLATE_URL_H_
#define VALO_DEPLOY_TEMPLATE_URL_H_

#include <string>

namespace valo {

// Whether the deployment template may be fetched from `url`. The page made from it
// carries the user's private key under a password the page itself shows, so the template
// must come over verified HTTPS ("https://", lower case, as the transport reads it). Only
// a demo build, whose simulator runs on this machine, may also fetch it over plain
// "http://" from a loopback address (127.0.0.0/8 or [::1]).
bool templateUrlAllowed(const std::string& url, bool demoBuild);

// The message shown when templateUrlAllowed refuses `url`.
std::string templateUrlRefusedText(const std::string& url);

}  // namespace valo

#endif  // VALO_DEPLOY_TEMPLATE_URL_H_
