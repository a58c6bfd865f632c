// Certificate queries and reports: getCn, qryCert, qryLastActiveCert, activeCert.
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

void addFields(ActionReply& reply, const Json& cert) {
  for (auto it = cert.begin(); it != cert.end(); ++it) reply.add(it.key(), textOf(it.value()));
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
// remembers `certPath` with it; the journal keeps what was sent.
ActionReply handleActiveCert(SimState& state, const ActionRequest& request) {
  const std::string certId = request.param("certApplyId");
  if (request.session) {
    for (Json& user : state.scenario["users"]) {
      if (!user.is_object() || user.value("id", "") != request.session->userId) continue;
      if (!user.contains("certs") || !user["certs"].is_array()) break;
      for (Json& cert : user["certs"]) {
        if (!cert.is_object() || !cert.contains("certId") || textOf(cert["certId"]) != certId) {
          continue;
        }
        cert["actFlg"] = "Y";
        cert["certPath"] = request.param("certPath");
        ActionReply reply;
        reply.rtnMsg = "回報成功";
        return reply;
      }
    }
  }
  ActionReply reply;
  reply.rtnCode = "1";
  reply.rtnMsg = "查無此憑證申請";
  return reply;
}

}  // namespace valo::sim
