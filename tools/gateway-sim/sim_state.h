#ifndef VALO_GATEWAY_SIM_SIM_STATE_H_
#define VALO_GATEWAY_SIM_SIM_STATE_H_

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "delays.h"
#include "issuing_ca.h"

namespace valo::sim {

using Json = nlohmann::ordered_json;

// The scenario with the built-in demo defaults filled in: every top-level key the
// scenario file names replaces the default of that key.
//
//   acceptedVersions  ["1.3"]                client versions checkVersion accepts
//   users             [{id, password, phone, email, cn, fnStatus, certCount,
//                       effectCertCount, aeskey?, certs?}]
//                                            certs: the user's certificates, oldest
//                                            first, each an object of qryCert reply
//                                            fields (see action_cert.cpp)
//                                            lastCsr: the user's latest certificate
//                                            request (see action_issue.cpp)
//   sessions          [{aeskey, user}]        sessions open from the start
//   sysConfig         {name: value}           getSysCfg fields in order; an object value
//                                             becomes child elements, null an empty one
//   faults            {action: fault}         see gateway_service.h
//   echo              {"1"|"2": {status, body, delayMs}}  the address echo services
//   downloads         {name: {size | text | file, status, truncateAt, noContentLength}}
//   template          the deployment page template: its text, or {"file": path}
//   registrySettings  [{regPath, regName, regValue, regValueType}]  getRegSet settings,
//                                             each a <regSet> element; absent fields are
//                                             left out, null gives an empty element
//   issuedCertForm    "chain" (default): applyCert, renewCert and dlCert answer `cert`
//                     as a Base64 PKCS#7 chain; "single": the end entity's Base64 DER
//   otpOutbox         file to which doSendOTP appends one JSON line per code sent
//                     ({id, phone, otpType, opType, code}); default STATE/otp-outbox.jsonl
//
// "${httpBase}" and "${httpsBase}" in any text become the listeners' base URLs, and
// "${demoUpdateProgram}" the path of valo-demo-update (the demo's client update, a real
// program of this platform).
Json defaultScenario();
Json mergeScenario(Json defaults, const Json& scenario);
void expandPlaceholders(Json& value, const std::map<std::string, std::string>& values);

// The one-time password last sent to a user, until it is verified.
struct OtpCode {
  std::string code;
  std::string otpType;
};

struct Session {
  std::string aeskey;
  std::string userId;
};

// Everything the handlers share; guarded by `mutex`.
struct SimState {
  std::mutex mutex;
  Json scenario;
  std::vector<Session> sessions;  // oldest first
  std::map<std::string, int> callCounts;
  std::map<std::string, OtpCode> otpCodes;  // by user id
  long nextSeq = 1;
  // Issues the certificates of applyCert and renewCert.
  IssuingCa issuingCa;
  // Where save() keeps what the gateway has learned (empty: nowhere).
  std::string savePath;

  // Writes the users (their certificates and requests included) and the issuing chain to
  // `savePath`, whole (a temporary file renamed into place): a simulator killed at any
  // moment and started again on the same state folder knows every certificate it issued.
  void save() const;
  // Takes the users and the chain back from `savePath` when an earlier run saved them;
  // false when there is nothing to take or it cannot be read.
  bool restore();
  // The faults' delays; not guarded by `mutex` (a delay must not hold it).
  Delays delays;

  // The user with this id (or, for byCn, this cn); nullptr when there is none.
  const Json* user(const std::string& id) const;
  const Json* userByCn(const std::string& cn) const;
  // The same, for a handler that changes the user.
  Json* userForUpdate(const std::string& id);
  Json* userByCnForUpdate(const std::string& cn);
};

}  // namespace valo::sim

#endif  // VALO_GATEWAY_SIM_SIM_STATE_H_
