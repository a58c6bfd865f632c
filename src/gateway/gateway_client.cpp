/*
 * Sends gateway actions as sealed form posts and opens their replies. Both envelope kinds take one
 * path: sealValues converts each value from UTF-8 to the wire code page and seals it. postSealed
 * posts the map over the client's shared connections and opens the body with the envelope's
 * opener. replyText then cuts the opened bytes at the first zero byte and converts them back to
 * UTF-8. The RSA envelope is made once from the endpoint's key; a session envelope is made on each
 * call from the key passed in.
 */
#include "gateway/gateway_client.h"

#include "core/code_page.h"
#include "core/result_codes.h"
#include "gateway/http_transport.h"
#include "gateway/session_envelope.h"

namespace valo {

GatewayClient::GatewayClient(GatewayEndpoint endpoint, platform::Ui& ui)
    : endpoint_(std::move(endpoint)),
      ui_(ui),
      rsa_(RsaEnvelope::fromPublicKeyPem(endpoint_.publicKeyPem)) {}

std::string GatewayClient::actionUrl(std::string_view action) const {
  return endpoint_.baseUrl + std::string(action);
}

template <typename Seal>
std::optional<ParamMap> GatewayClient::sealValues(const ParamMap& params, bool dropEmpty,
                                                  Seal seal) const {
  // One conversion descriptor for all values: opening one costs about as much as sealing
  // a short value.
  CodePageConverter toWire(endpoint_.wireCodePage, "UTF-8");
  ParamMap sealed;
  for (const auto& [key, value] : params) {
    // The keys arrive in order, so each goes in at the end without a search.
    if (value.empty()) {
      // Session posts keep empty values as empty fields; RSA posts leave them out of the request.
      if (!dropEmpty) sealed.emplace_hint(sealed.end(), key, std::string());
      continue;
    }
    std::optional<std::string> wire = toWire.convert(value);
    // One value that cannot be converted fails the whole request before anything is sent.
    if (!wire) return std::nullopt;
    sealed.emplace_hint(sealed.end(), key, seal(*wire));
  }
  return sealed;
}

std::optional<std::string> GatewayClient::replyText(const std::string& opened) const {
  std::string_view text(opened);
  // find returns npos when there is no zero byte, and substr then keeps the whole text.
  text = text.substr(0, text.find('\0'));
  return codePageToUtf8(text, endpoint_.wireCodePage);
}

int GatewayClient::postSealed(
    const std::string& url, const std::optional<ParamMap>& sealed,
    const std::function<std::optional<std::string>(const std::string&)>& openReply,
    std::string& reply) {
  // A nullopt here means sealValues failed, so no request is made.
  if (!sealed) return code::kUnknownError;
  std::string body;
  int result = httpPostForm(ui_, endpoint_.pinnedCaPem, url, *sealed, body,
                            endpoint_.replyTimeoutMs, &connections_);
  if (result != code::kSuccess) return result;
  std::optional<std::string> opened = openReply(body);
  std::optional<std::string> text = opened ? replyText(*opened) : std::nullopt;
  // A reply that will not open and text that is not valid in the wire code page both end here with
  // the same code.
  if (!text) return code::kUnknownError;
  reply = std::move(*text);
  return code::kSuccess;
}

int GatewayClient::postRsaEnvelope(const std::string& url, const ParamMap& params,
                                   std::string& reply) {
  if (!rsa_) return code::kUnknownError;
  return postSealed(
      url,
      sealValues(params, true, [this](std::string_view value) { return rsa_->sealValue(value); }),
      [this](const std::string& body) { return rsa_->openReply(body); }, reply);
}

int GatewayClient::postSessionEnvelope(const std::string& sessionKey, const std::string& url,
                                       const ParamMap& params, std::string& reply) {
  // The lambdas below hold session by reference; they run only inside postSealed, while it is
  // still alive.
  std::optional<SessionEnvelope> session = SessionEnvelope::fromSessionKey(sessionKey);
  if (!session) return code::kUnknownError;
  return postSealed(
      url,
      sealValues(params, false,
                 [&session](std::string_view value) { return session->sealValue(value); }),
      [&session](const std::string& body) { return session->openReply(body); }, reply);
}

}  // namespace valo
