// applyCert, renewCert, dlCert: issuing certificates from the simulator's test chain.
//
// An issued certificate joins the user's `certs` (newest last) with the fields qryCert
// answers (describeIssued, `certId`, `state`, `stateMessage`, `actFlg` "N") and two the
// simulator keeps to itself: `_der` (Base64 of the certificate) and `_csr` (the request
// it was issued for); fields whose name starts with "_" are never answered. The request
// of the latest applyCert or renewCert is remembered as the user's `lastCsr`: a request
// posted with an empty `csr` (an earlier, unfinished application or renewal continued)
// is issued again for it.
//
// The function status follows: applyCert sets position 1 to "0" and position 5 to "1",
// renewCert sets position 2 to "0" and position 5 to "1"; activeCert (action_cert.cpp)
// sets position 2 to "1" and counts the active certificates. Only positions the status
// has are changed.
#include <string>

#include "actions.h"
#include "issuing_ca.h"

namespace valo::sim {
namespace {

std::string textOf(const Json& object, const char* field) {
  auto it = object.find(field);
  if (it == object.end() || it->is_null()) return std::string();
  return it->is_string() ? it->get<std::string>() : it->dump();
}

ActionReply refusal(const std::string& message) {
  ActionReply reply;
  reply.rtnCode = "1";
  reply.rtnMsg = message;
  return reply;
}

Json& certsOf(Json& user) {
  if (!user.contains("certs") || !user["certs"].is_array()) user["certs"] = Json::array();
  return user["certs"];
}

// One above the highest numeric certId of any user's certificates.
long nextCertId(const SimState& state) {
  long highest = 0;
  auto users = state.scenario.find("users");
  if (users == state.scenario.end() || !users->is_array()) return 1;
  for (const Json& user : *users) {
    if (!user.is_object() || !user.contains("certs") || !user["certs"].is_array()) continue;
    for (const Json& cert : user["certs"]) {
      if (!cert.is_object()) continue;
      const std::string id = textOf(cert, "certId");
      long value = 0;
      try {
        value = id.empty() ? 0 : std::stol(id);
      } catch (...) {
        value = 0;
      }
      if (value > highest) highest = value;
    }
  }
  return highest + 1;
}

void setStatusChar(Json& user, size_t position, char value) {
  std::string status = textOf(user, "fnStatus");
  if (position < 1 || position > status.size()) return;
  status[position - 1] = value;
  user["fnStatus"] = status;
}

void addToCount(Json& user, const char* field, int delta) {
  int count = 0;
  try {
    count = std::stoi(textOf(user, field));
  } catch (...) {
    count = 0;
  }
  user[field] = count + delta;
}

// The reply of a handed-out certificate: `cert` in the scenario's form and `certInfo`.
ActionReply certificateReply(SimState& state, const Json& cert, const std::string& message) {
  Certificate x509 = certFromBase64(textOf(cert, "_der"));
  if (!x509) return refusal("憑證資料毀損");
  const bool single = state.scenario.value("issuedCertForm", "chain") == "single";
  const std::string text =
      single ? certBase64(x509.get()) : state.issuingCa.chainBase64(x509.get());
  if (text.empty()) return refusal("憑證簽發失敗");
  ActionReply reply;
  reply.rtnMsg = message;
  reply.add("cert", text);
  std::string info;
  for (const char* field : {"certId", "cn", "serial", "notBefore", "notAfter"}) {
    info += xmlElement(field, textOf(cert, field));
  }
  reply.fieldsXml += "<certInfo>" + info + "</certInfo>";
  return reply;
}

// Checks `csr` (or, when empty, the user's last request), issues a certificate for it and
// records it with the user, closing status position `closed`. nullptr with `why` set
// when the request is refused.
const Json* issueFor(SimState& state, Json& user, const std::string& csr, size_t closed,
                     std::string& why) {
  const std::string request = csr.empty() ? textOf(user, "lastCsr") : csr;
  if (request.empty()) {
    why = "查無先前的憑證請求";
    return nullptr;
  }
  std::string reason;
  std::optional<CheckedRequest> checked = checkRequest(request, reason);
  if (!checked) {
    why = "憑證請求檢核失敗: " + reason;
    return nullptr;
  }
  if (checked->name != textOf(user, "cn")) {
    why = "憑證請求的名稱與使用者不符";
    return nullptr;
  }
  Certificate cert = state.issuingCa.issue(checked->request.get(), checked->name);
  if (!cert) {
    why = "憑證簽發失敗";
    return nullptr;
  }
  Json entry = describeIssued(cert.get());
  entry["certId"] = std::to_string(nextCertId(state));
  entry["state"] = "1";
  entry["stateMessage"] = "有效";
  entry["actFlg"] = "N";
  entry["_der"] = certBase64(cert.get());
  entry["_csr"] = request;
  user["lastCsr"] = request;
  addToCount(user, "certCount", 1);
  setStatusChar(user, 5, '1');
  setStatusChar(user, closed, '0');
  // Last: the user's other fields are settled, so the pointer returned stays valid.
  Json& certs = certsOf(user);
  certs.push_back(entry);
  return &certs.back();
}

Json* sessionUser(SimState& state, const ActionRequest& request) {
  return request.session ? state.userForUpdate(request.session->userId) : nullptr;
}

// The user's newest certificate for which `accept` holds; nullptr when none does.
template <typename Accept>
const Json* newestCert(Json& user, Accept accept) {
  Json& certs = certsOf(user);
  for (auto it = certs.rbegin(); it != certs.rend(); ++it) {
    if (it->is_object() && accept(*it)) return &*it;
  }
  return nullptr;
}

}  // namespace

ActionReply handleApplyCert(SimState& state, const ActionRequest& request) {
  Json* user = sessionUser(state, request);
  if (!user || textOf(*user, "id") != request.param("userId")) return refusal("查無此使用者");
  std::string why;
  const Json* cert = issueFor(state, *user, request.param("csr"), 1, why);
  if (!cert) return refusal(why);
  return certificateReply(state, *cert, "憑證申請成功");
}

ActionReply handleRenewCert(SimState& state, const ActionRequest& request) {
  Json* user = sessionUser(state, request);
  if (!user) return refusal("查無此使用者");
  const Json* current =
      newestCert(*user, [](const Json& cert) { return cert.value("actFlg", "") == "Y"; });
  if (!current) return refusal("查無有效憑證");
  if (textOf(*current, "serial") != request.param("hexSerial")) return refusal("憑證序號不符");
  const std::string csr = request.param("csr");
  const std::string sign = request.param("sign");
  if (!csr.empty() || !sign.empty()) {
    // The holder of the current certificate proves the renewal is theirs: a signature
    // over the request text by that certificate's key.
    const std::optional<std::string> currentDer = base64DecodeStrict(textOf(*current, "_der"));
    std::string why;
    if (!currentDer || !verifyIdentitySignature(sign, csr, *currentDer, why)) {
      return refusal("身分確認簽章驗證失敗" + (why.empty() ? "" : ": " + why));
    }
  }
  std::string why;
  const Json* cert = issueFor(state, *user, csr, 2, why);
  if (!cert) return refusal(why);
  return certificateReply(state, *cert, "憑證更新成功");
}

ActionReply handleDlCert(SimState& state, const ActionRequest& request) {
  Json* user = state.userByCnForUpdate(request.param("cn"));
  if (!user) return refusal("查無此憑證使用者");
  const Json* cert = newestCert(*user, [](const Json& c) { return c.contains("_der"); });
  if (!cert) return refusal("查無可下載的憑證");
  return certificateReply(state, *cert, "憑證下載成功");
}

}  // namespace valo::sim
