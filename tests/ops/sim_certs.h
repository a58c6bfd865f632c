#ifndef VALO_TESTS_OPS_SIM_CERTS_H_
#define VALO_TESTS_OPS_SIM_CERTS_H_

#include <nlohmann/json.hpp>
#include <string>

#include "core/param_map.h"

namespace valo::test {

// A certificate the simulator holds for a user: made by the test CA, described as the
// client describes a certificate, plus the gateway's own fields.
struct SimCert {
  nlohmann::json json;  // one entry of a user's `certs` in a scenario
  ParamMap fields;      // what qryCert answers for it
  std::string der;      // the certificate
  std::string keyPem;   // its private key
};

// An end entity named `cn` with serial `serialHex` under the test chain; `actFlg` "Y"
// for an active one; `certId` the application it came from.
SimCert simCertFor(const std::string& cn, const std::string& serialHex, const std::string& actFlg,
                   int certId = 1);

// The demo user with these certificates.
nlohmann::json scenarioWithCerts(const nlohmann::json& certs);

}  // namespace valo::test

#endif  // VALO_TESTS_OPS_SIM_CERTS_H_
