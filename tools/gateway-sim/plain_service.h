#ifndef VALO_GATEWAY_SIM_PLAIN_SERVICE_H_
#define VALO_GATEWAY_SIM_PLAIN_SERVICE_H_

#include <httplib.h>

#include <string>

#include "journal.h"
#include "sim_state.h"

namespace valo::sim {

// The plain-HTTP listener: the deployment template and file downloads, each request
// journalled.
//
//   GET|POST /template      scenario template (text/html): a text, or {"file": path}; by
//                           default demo/deploy-template.html, a page whose script shows
//                           the certInfo block it received
//   GET /download/<name>    scenario downloads.<name>: the content is `text`, the file
//                           `file`, or `size` bytes of the pattern 'a'..'z' repeated;
//                           `status` other than 200 answers that status;
//                           `truncateAt` N announces the full length but closes the
//                           connection after N bytes; `noContentLength` sends the body
//                           chunked, without a length
void installPlainRoutes(httplib::Server& server, SimState& state, Journal& journal);

// The template route alone, as installPlainRoutes serves it; the HTTPS listener has it as
// well, since a client fetches the template over HTTPS only (plain HTTP from loopback is
// for demo builds).
void installTemplateRoute(httplib::Server& server, SimState& state, Journal& journal);

// One address echo service ("1" or "2") on a listener of its own, at the root path as the
// public services answer: GET / gives scenario echo.<which>: {status, body}; by default
// 200 and the caller's address followed by "\r\n". With `delayMs` the answer comes that
// much later (a stop ends the wait without one). The journal line records the Accept
// header the client sent (null when none).
void installEchoRoute(httplib::Server& server, SimState& state, Journal& journal,
                      const std::string& which);

}  // namespace valo::sim

#endif  // VALO_GATEWAY_SIM_PLAIN_SERVICE_H_
