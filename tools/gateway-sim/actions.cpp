/*
 * Holds the table of every action the simulator answers: its envelope, the parameter names it must
 * and may carry, and its handler. GatewayService::handle looks up each request's action here and
 * checks the form against the two name lists.
 */
#include "actions.h"

namespace valo::sim {

const ActionDefinition* findAction(std::string_view name) {
  // Built once, on the first call, and never changed afterwards, so a returned pointer stays valid
  // for the rest of the run.
  static const std::vector<ActionDefinition> kActions = {
      {"checkVersion", Envelope::kRsa, {"version"}, {}, handleCheckVersion},
      {"getSysCfg", Envelope::kRsa, {"version"}, {}, handleGetSysCfg},
      {"doLogin", Envelope::kRsa, {"id"}, {"pwd", "ip"}, handleDoLogin},
      {"doLogout", Envelope::kSession, {"version"}, {}, handleDoLogout},
      {"iAmAlive", Envelope::kSession, {"version"}, {"trash"}, handleIAmAlive},
      {"getFnStatus", Envelope::kSession, {"cn"}, {}, handleGetFnStatus},
      {"getCn", Envelope::kSession, {"userId"}, {}, handleGetCn},
      {"qryCert", Envelope::kSession, {"cn"}, {}, handleQryCert},
      {"qryLastActiveCert", Envelope::kSession, {"cn"}, {}, handleQryLastActiveCert},
      {"applyCert", Envelope::kSession, {"userId", "csr"}, {}, handleApplyCert},
      {"renewCert", Envelope::kSession, {"hexSerial", "csr", "sign"}, {}, handleRenewCert},
      {"dlCert", Envelope::kSession, {"cn"}, {}, handleDlCert},
      {"activeCert", Envelope::kSession, {"certApplyId", "certPath"}, {}, handleActiveCert},
      {"doSendOTP", Envelope::kRsa, {"otpType", "id"}, {"opType", "ip"}, handleDoSendOtp},
      // otpType is empty (so absent) when no code was sent in this run.
      {"doVerifyOTP", Envelope::kRsa, {"id", "authCode"}, {"otpType", "ip"}, handleDoVerifyOtp},
      {"getRegSet", Envelope::kSession, {"version"}, {}, handleGetRegSet},
  };
  // Linear search by exact, case-sensitive name. The nullptr for an unknown name is what handle
  // answers with a 404.
  for (const ActionDefinition& definition : kActions) {
    if (name == definition.name) return &definition;
  }
  return nullptr;
}

}  // namespace valo::sim
