/*
 * Builds the certificates and scenarios the simulator tests share. `simCertFor` issues an end
 * entity under the test chain's intermediate and turns it into a `SimCert`: the DER and key for
 * the local stores and PFX files, and a field map and JSON entry for the gateway's user.
 * `scenarioWithCerts` places such JSON entries under the one demo user. The certificate's own
 * fields come from `describeCert`, and the gateway's fields are added on top.
 */
#include "ops/sim_certs.h"

#include <gtest/gtest.h>

#include "core/openssl_ptr.h"
#include "pki/cert_info.h"
#include "support/test_certs.h"

namespace valo::test {

SimCert simCertFor(const std::string& cn, const std::string& serialHex, const std::string& actFlg,
                   int certId) {
  // An end entity of the test chain's intermediate CA (key 1), with its own serial.
  CertOptions options;
  // Every certificate made here is signed by `testKey(1)` under the intermediate's name and
  // carries `testKey(2)`, so certificates for one `cn` differ only by serial and gateway fields.
  options.subject = {{"C", "TW"}, {"O", "Test Org"}, {"CN", cn}};
  options.issuer = {{"C", "TW"}, {"O", "Test Org"}, {"OU", "Unit"}, {"CN", "Test CA"}};
  options.subjectKey = testKey(2);
  options.issuerKey = testKey(1);
  options.serialHex = serialHex;
  X509Ptr cert = makeCert(options);

  SimCert sim;
  sim.der = certificateDer(cert.get());
  sim.keyPem = privateKeyToPem(testKey(2));
  // Fills `fields` the way the client describes a certificate; the four gateway keys set below are
  // added to that map afterwards.
  EXPECT_EQ(describeCert(cert.get(), sim.fields), 0);
  sim.fields["certId"] = std::to_string(certId);
  sim.fields["state"] = "1";
  sim.fields["stateMessage"] = "有效";
  sim.fields["actFlg"] = actFlg;
  sim.json = nlohmann::json::object();
  // The JSON entry holds every field, described and gateway alike, as strings.
  for (const auto& [key, value] : sim.fields) sim.json[key] = value;
  return sim;
}

// The demo user's id and password are the ones the session tests log in with; `fnStatus` is fixed
// and no certificate counts are given.
nlohmann::json scenarioWithCerts(const nlohmann::json& certs) {
  return {{"users",
           {{{"id", "A123456789"},
             {"password", "demo1234"},
             {"cn", "A123456789-00-00"},
             {"fnStatus", "30001"},
             {"certs", certs}}}}};
}

}  // namespace valo::test
