/*
 * Serves one gateway action per HTTPS POST. handle checks the request against the wire rules,
 * numbers the call and picks the scenario's fault for it, then opens each form value with the
 * action's envelope: the gateway's RSA private key, or the AES key of an open session. It runs the
 * handler under the state mutex, saves the state, and seals the reply the same way. Wire-rule
 * violations are only recorded and never refuse a request. Each request leaves one journal line,
 * written by finish or by an early exit.
 */
#include "gateway_service.h"

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>

#include "actions.h"
#include "wire_form.h"

namespace valo::sim {
namespace {

constexpr size_t kRsaBlock = 256;
// The Base64 length of one 256-byte block: 86 groups of 3 bytes, at 4 characters each, give 344.
constexpr size_t kRsaValueLength = 344;

// The fault that applies to this call of the action, or null.
Json activeFault(const Json& scenario, const std::string& action, int call) {
  auto faults = scenario.find("faults");
  if (faults == scenario.end() || !faults->is_object()) return nullptr;
  auto fault = faults->find(action);
  if (fault == faults->end() || !fault->is_object()) return nullptr;
  // With times 2 and after 1, call 1 is skipped by after, call 2 gets the fault, and call 3 is
  // past times.
  if (fault->contains("times") && call > fault->value("times", 0)) return nullptr;
  if (fault->contains("after") && call <= fault->value("after", 0)) return nullptr;
  // Returned by value, so handle keeps using it after it releases the state mutex.
  return *fault;
}

// `record` is the value's journal entry. `plain` is set only when the value was empty or opened
// and decoded, and only then is the parameter handed to the handler.
struct OpenedValue {
  Json record;
  std::optional<std::string> plain;  // UTF-8
};

// Opens one value with `open` (nullopt when it does not open) and records it.
template <typename Open>
OpenedValue openValue(const FormField& field, Open open, std::vector<std::string>& violations) {
  OpenedValue opened;
  opened.record = {{"name", field.key}, {"sent", field.value}};
  // An empty value counts as sent with empty plaintext, recorded as a null `plain`, and nothing is
  // decoded.
  if (field.value.empty()) {
    opened.record["plain"] = nullptr;
    opened.plain = std::string();
    return opened;
  }
  std::optional<std::string> cipher = base64DecodeStrict(field.value);
  // From here on `plain` stays unset, so the handler's param() answers an empty string for this
  // name.
  if (!cipher) {
    violations.push_back(field.key + ": value is not Base64");
    return opened;
  }
  opened.record["cipherBytes"] = cipher->size();
  std::optional<std::string> bytes = open(*cipher);
  if (!bytes) {
    violations.push_back(field.key + ": value does not open with the action's envelope");
    return opened;
  }
  // The hex is recorded before the CP950 conversion, so the journal shows the opened bytes even
  // when the conversion fails.
  opened.record["plainHex"] = toHex(*bytes);
  opened.plain = cp950ToUtf8(*bytes);
  if (!opened.plain) {
    violations.push_back(field.key + ": plaintext is not CP950 text");
    return opened;
  }
  opened.record["plain"] = *opened.plain;
  return opened;
}

// A key matches only when every non-empty value Base64-decodes and AES-decrypts with it. Empty
// values are ignored, so a form with no values matches any key.
bool opensWith(const std::vector<FormField>& fields, const std::string& key) {
  for (const FormField& field : fields) {
    if (field.value.empty()) continue;
    std::optional<std::string> cipher = base64DecodeStrict(field.value);
    if (!cipher || !aesDecrypt(key, *cipher)) return false;
  }
  return true;
}

bool hasValue(const std::vector<FormField>& fields) {
  for (const FormField& field : fields) {
    if (!field.value.empty()) return true;
  }
  return false;
}

void checkParameterNames(const ActionDefinition& definition, const std::vector<FormField>& fields,
                         std::vector<std::string>& violations) {
  // The first pass reports names the action does not know. The second reports required names that
  // never appear; an empty value still counts as present.
  for (const FormField& field : fields) {
    bool known = false;
    for (const auto& name : definition.required) known = known || name == field.key;
    for (const auto& name : definition.optional) known = known || name == field.key;
    if (!known) violations.push_back(field.key + ": not a parameter of " + definition.name);
  }
  for (const auto& name : definition.required) {
    bool present = false;
    for (const FormField& field : fields) present = present || field.key == name;
    if (!present) violations.push_back(name + ": missing");
  }
}

// Port in host order; -1 for other families, which never equals a request port.
int portOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return -1;
}

// The connection a request came in on, found among the process's descriptors by its two
// ports (the server library does not hand its socket to a handler); -1 when not found.
int connectionSocket(const httplib::Request& request) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  int found = -1;
  while (const dirent* entry = readdir(fds)) {
    const int fd = atoi(entry->d_name);
    // "." and ".." would parse as 0; the directory's own descriptor is not a socket.
    if (entry->d_name[0] == '.' || fd == dirfd(fds)) continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    if (portOf(local) == request.local_port && portOf(peer) == request.remote_port) {
      found = fd;
      break;
    }
  }
  closedir(fds);
  return found;
}

// Ends the connection without an answer: the client reads the end of the stream where
// the reply should start, and the close that follows is a reset (no lingering). The
// descriptor stays the server library's to close.
void resetConnection(int socket) {
  // Linger on with a zero timeout makes the library's later close send a reset instead of an
  // orderly close.
  const linger abort{1, 0};
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  // The client sees the end of the stream at once, before the library closes the descriptor.
  shutdown(socket, SHUT_RDWR);
}

std::string withLineBreaks(const std::string& text) {
  std::string out;
  // Every 64-character piece, the last one included, ends in "\r\n". A 344-character body becomes
  // five full lines and one of 24 characters; an empty text stays empty.
  for (size_t i = 0; i < text.size(); i += 64) out += text.substr(i, 64) + "\r\n";
  return out;
}

}  // namespace

EVP_PKEY* GatewayService::wrongRsaKey() {
  // Made on the first wrongKey fault of an RSA action and reused afterwards. It is only reached
  // with the state mutex held, so it is made once.
  if (!wrongKey_) wrongKey_ = generateRsaKey();
  return wrongKey_.get();
}

void GatewayService::handle(const httplib::Request& request, httplib::Response& response) {
  // The first capture of the route's pattern: the action name from the path.
  const std::string action = request.matches[1];
  // The connection is named by the client's port: requests with the same one came over
  // one kept-alive connection.
  Json entry = {{"listener", "https"},
                {"method", request.method},
                {"path", request.path},
                {"action", action},
                {"connection", request.remote_port}};
  std::vector<std::string> violations;

  std::string contentType = request.get_header_value("Content-Type");
  entry["contentType"] = contentType;
  // Exactly one Content-Type header is allowed, and it must equal kExpectedContentType.
  if (request.get_header_value_count("Content-Type") != 1 || contentType != kExpectedContentType) {
    violations.push_back("Content-Type is \"" + contentType + "\"");
  }
  if (request.method != "POST") violations.push_back("method is " + request.method);
  entry["accept"] = acceptHeaderOf(request);
  // Any Accept header at all is a violation; acceptHeaderOf records what was sent.
  if (request.has_header("Accept")) {
    violations.push_back("Accept is \"" + request.get_header_value("Accept") + "\"");
  }
  entry["body"] = request.body;
  FormParse form = parseForm(request.body);
  violations.insert(violations.end(), form.violations.begin(), form.violations.end());

  const ActionDefinition* definition = findAction(action);
  Json fault;
  {
    // Taken briefly, so concurrent requests get distinct `seq` and call numbers. It is released
    // before a delay so that other requests run meanwhile.
    std::lock_guard<std::mutex> lock(state_.mutex);
    entry["seq"] = state_.nextSeq++;
    if (definition) {
      // Only known actions are counted, so an unknown name never uses up a fault's `times`.
      int call = ++state_.callCounts[action];
      entry["call"] = call;
      fault = activeFault(state_.scenario, action, call);
    }
  }
  entry["fault"] = fault;
  if (!definition) {
    violations.push_back("unknown action " + action);
    entry["violations"] = violations;
    entry["status"] = 404;
    journal_.write(entry);
    response.status = 404;
    return;
  }
  if (fault.is_object() && fault.value("delayMs", 0) > 0) {
    // Announced before the wait, so a test knows the client is waiting for this reply.
    journal_.write(Json{{"delayedAction", action}, {"seq", entry["seq"]}});
    // The wait holds no lock. A stop answers 503 and the handler never runs.
    if (!state_.delays.wait(fault.value("delayMs", 0))) {
      entry["status"] = "stopped";
      journal_.write(entry);
      response.status = 503;
      return;
    }
  }

  // Held to the end of handle: opening with the session keys, the handler (as ActionHandler
  // requires), save and sealing.
  std::lock_guard<std::mutex> lock(state_.mutex);
  entry["envelope"] = definition->envelope == Envelope::kRsa ? "rsa" : "session";
  checkParameterNames(*definition, form.fields, violations);

  ActionRequest actionRequest;
  actionRequest.remoteAddress = request.remote_addr;
  std::optional<Session> session;
  Json params = Json::array();
  // Each value must be one RSA block, 344 Base64 characters. Values of another length are still
  // tried, but the opener rejects anything not exactly 256 bytes.
  if (definition->envelope == Envelope::kRsa) {
    Json notes = Json::array();
    for (const FormField& field : form.fields) {
      if (field.value.empty()) {
        // What a client sends for a value too long for one block: allowed, but noted.
        notes.push_back(field.key + ": empty value");
      } else if (field.value.size() != kRsaValueLength) {
        violations.push_back(field.key + ": RSA value of " + std::to_string(field.value.size()) +
                             " characters");
      }
      OpenedValue opened = openValue(
          field,
          [this](const std::string& cipher) -> std::optional<std::string> {
            if (cipher.size() != kRsaBlock) return std::nullopt;
            return rsaPrivateDecrypt(key_, cipher);
          },
          violations);
      params.push_back(opened.record);
      if (opened.plain) actionRequest.params[field.key] = *opened.plain;
    }
    if (!notes.empty()) entry["notes"] = notes;
  } else {
    // Sessions are tried from the last one back. The first whose key opens every non-empty value
    // wins; a form without values takes the last session.
    for (auto it = state_.sessions.rbegin(); it != state_.sessions.rend() && !session; ++it) {
      if (!hasValue(form.fields) || opensWith(form.fields, it->aeskey)) session = *it;
    }
    // `session` is a copy, so actionRequest.session points at this local, not into
    // state_.sessions.
    if (session) {
      for (const FormField& field : form.fields) {
        OpenedValue opened = openValue(
            field,
            [&session](const std::string& cipher) -> std::optional<std::string> {
              // AES values must be a non-zero multiple of 16 bytes.
              if (cipher.empty() || cipher.size() % 16 != 0) return std::nullopt;
              return aesDecrypt(session->aeskey, cipher);
            },
            violations);
        params.push_back(opened.record);
        if (opened.plain) actionRequest.params[field.key] = *opened.plain;
      }
      entry["session"] = session->userId;
      actionRequest.session = &*session;
    } else {
      // No key opened the values, so they are journaled only as sent and the request ends in a 401
      // below.
      for (const FormField& field : form.fields) {
        params.push_back({{"name", field.key}, {"sent", field.value}});
      }
      violations.push_back("no open session's key opens the values");
    }
  }
  entry["params"] = params;

  // Journals the line, sets the status and sends `body` as plain text; every later exit goes
  // through here, except the reset.
  auto finish = [&](int status, const std::string& body) {
    entry["status"] = status;
    entry["violations"] = violations;
    journal_.write(entry);
    response.status = status;
    response.set_content(body, "text/plain");
  };

  // This check comes before the faults, so a session request that no key opens is never given a
  // fault.
  if (definition->envelope == Envelope::kSession && !session) return finish(401, "");
  if (fault.is_object() && fault.contains("httpStatus")) {
    return finish(fault.value("httpStatus", 500), "simulated failure");
  }
  if (fault.is_object() && fault.value("resetConnection", false)) {
    // The action is not run: the gateway went away before it read the request. The line
    // is written first, so a client that sees the reset finds it in the journal.
    const int socket = connectionSocket(request);
    entry["status"] = socket < 0 ? Json("reset failed: connection not found") : Json("reset");
    entry["violations"] = violations;
    journal_.write(entry);
    if (socket >= 0) resetConnection(socket);
    response.status = 500;  // written to a closed connection: nobody reads it
    return;
  }

  // The state is changed only here; the faults below change just what is sent.
  ActionReply reply = definition->handler(state_, actionRequest);
  // Saved before the reply leaves: a certificate the client holds is one the gateway knows
  // after a restart.
  state_.save();
  if (fault.is_object()) {
    // The overrides are applied after the handler, so its changes to the state stand even when the
    // reply claims a failure.
    if (fault.contains("rtnCode")) reply.rtnCode = fault.value("rtnCode", "");
    if (fault.contains("rtnMsg")) reply.rtnMsg = fault.value("rtnMsg", "");
  }
  std::string text = reply.render();
  if (fault.is_object() && fault.contains("replyXml")) text = fault.value("replyXml", "");
  // Checked after replyXml, so notXml wins when both are set.
  if (fault.is_object() && fault.value("notXml", false)) text = "this reply is not XML <<<";
  entry["reply"] = text;

  std::optional<std::string> wire = utf8ToCp950(text);
  // Text that CP950 cannot hold is sent as UTF-8 and marked as a simulator error, not a client
  // violation.
  if (!wire) {
    entry["simError"] = "reply not representable in CP950; sent as UTF-8";
    wire = text;
  }
  entry["replyHex"] = toHex(*wire);

  bool wrongKey = fault.is_object() && fault.value("wrongKey", false);
  std::optional<std::string> sealed;
  if (definition->envelope == Envelope::kRsa) {
    sealed = rsaPrivateEncryptBlocks(wrongKey ? wrongRsaKey() : key_, *wire);
    if (sealed && fault.is_object() && fault.contains("damageBlock")) {
      // Byte 100 of block N is flipped with XOR; damageBlock 1 changes byte 356. A block past the
      // end leaves the reply intact.
      size_t at = static_cast<size_t>(fault.value("damageBlock", 0)) * kRsaBlock + 100;
      if (at < sealed->size()) (*sealed)[at] = static_cast<char>((*sealed)[at] ^ 0x5A);
    }
  } else {
    // The reply is sealed with the first 16 characters of the session key.
    std::string key = session->aeskey.substr(0, 16);
    // Whichever fixed key differs from the real one is used, so the reply never opens with the
    // session's key.
    if (wrongKey) key = key == "0000000000000000" ? "1111111111111111" : "0000000000000000";
    sealed = aesEncrypt(key, *wire);
  }
  if (!sealed) {
    entry["simError"] = "reply could not be sealed";
    return finish(500, "");
  }
  std::string body = base64Encode(*sealed);
  if (fault.is_object() && fault.value("bodyLineBreaks", false)) body = withLineBreaks(body);
  // Applied after bodyLineBreaks, so an empty body wins when both are set.
  if (fault.is_object() && fault.value("emptyBody", false)) body.clear();
  finish(200, body);
}

}  // namespace valo::sim
