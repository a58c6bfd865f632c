// Certificate queries and reports: getCn, qryCert, qryLastActiveCert, activeCert.
// Issuing is in action_issue.cpp.
//
// A user's certificates are the scenario's `certs` of that user, oldest first, each an
// object of reply fields ({certId, certUserId, cn, serial, issuer, notBefore, notAfter,
// state, stateMessage, actFlg, ...}); every field is answered as it stands, in order.
#include "actions.h"

namespace valo::sim {
namespace {

std::string textOf(const Json& value) {
  if (value.is_null()) return std::string();
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Fields whose name starts with "_" are the simulator's own (action_issue.cpp).
void addFields(ActionReply& reply, const Json& cert) {
  for (auto it = cert.begin(); it != cert.end(); ++it) {
    if (!it.key().starts_with("_")) reply.add(it.key(), textOf(it.value()));
  }
}

// After an activation: the user may renew (position 2 of the status, when it has one)
// and `effectCertCount` counts the active certificates.
void noteActivation(Json& user) {
  if (user.contains("fnStatus") && user["fnStatus"].is_string()) {
    std::string status = user["fnStatus"].get<std::string>();
    if (status.size() >= 2) status[1] = '1';
    user["fnStatus"] = status;
  }
  int active = 0;
  for (const Json& cert : user["certs"]) {
    if (cert.is_object() && cert.value("actFlg", "") == "Y") ++active;
  }
  user["effectCertCount"] = active;
}

// The user's certificates, newest first; empty when there are none.
std::vector<const Json*> certsNewestFirst(const Json* user) {
  std::vector<const Json*> certs;
  if (!user) return certs;
  auto list = user->find("certs");
  if (list == user->end() || !list->is_array()) return certs;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    if (it->is_object()) certs.push_back(&*it);
  }
  return certs;
}

ActionReply noCertificate() {
  ActionReply reply;
  reply.rtnCode = "1";
  reply.rtnMsg = "查無憑證資料";
  return reply;
}

}  // namespace

ActionReply handleGetCn(SimState& state, const ActionRequest& request) {
  ActionReply reply;
  const Json* user = state.user(request.param("userId"));
  if (!user || !user->contains("cn")) {
    reply.rtnCode = "1";
    reply.rtnMsg = "查無此使用者";
    return reply;
  }
  reply.rtnMsg = "查詢成功";
  reply.add("cn", user->value("cn", ""));
  return reply;
}

// The user's newest certificate, whatever its state.
ActionReply handleQryCert(SimState& state, const ActionRequest& request) {
  std::vector<const Json*> certs = certsNewestFirst(state.userByCn(request.param("cn")));
  if (certs.empty()) return noCertificate();
  ActionReply reply;
  reply.rtnMsg = "查詢成功";
  addFields(reply, *certs.front());
  return reply;
}

// The user's newest certificate whose `actFlg` is "Y".
ActionReply handleQryLastActiveCert(SimState& state, const ActionRequest& request) {
  for (const Json* cert : certsNewestFirst(state.userByCn(request.param("cn")))) {
    if (cert->value("actFlg", "") != "Y") continue;
    ActionReply reply;
    reply.rtnMsg = "查詢成功";
    addFields(reply, *cert);
    return reply;
  }
  return noCertificate();
}

// Marks the session user's certificate with this `certId` active (`actFlg` "Y") and
// remembers `certPath` with it; the journal keeps what was sent. The user may then renew
// (status position 2 "1") and `effectCertCount` counts the active certificates.
ActionReply handleActiveCert(SimState& state, const ActionRequest& request) {
  const std::string certId = request.param("certApplyId");
  Json* user = request.session ? state.userForUpdate(request.session->userId) : nullptr;
  bool found = false;
  if (user && user->contains("certs") && (*user)["certs"].is_array()) {
    for (Json& cert : (*user)["certs"]) {
      if (cert.is_object() && cert.contains("certId") && textOf(cert["certId"]) == certId) {
        cert["actFlg"] = "Y";
        cert["certPath"] = request.param("certPath");
        found = true;
        break;
      }
    }
  }
  ActionReply reply;
  if (!found) {
    reply.rtnCode = "1";
    reply.rtnMsg = "查無此憑證申請";
    return reply;
  }
  noteActivation(*user);
  reply.rtnMsg = "回報成功";
  return reply;
}

}  // namespace valo::sim
