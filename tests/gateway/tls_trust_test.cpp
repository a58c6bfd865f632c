// Server certificates are checked against the system's trusted CAs and the pinned ones.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "gateway/sim_fixture.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

class TlsTrustTest : public SimTest {
 protected:
  // Posts in a child process (each builds its trust store afresh) with the CA of the
  // simulator's certificate either pinned or standing in for the system's CA bundle.
  // Returns the post's result code, or -1 when the child failed.
  enum class SystemCa { kNotTheDemoCa, kInTheBundle, kInTheFolder };
  int postInChild(SystemCa systemCa, bool pinTheDemoCa) {
    int status = runInChildProcess([&] {
      if (systemCa == SystemCa::kInTheBundle) {
        setenv("SSL_CERT_FILE", GatewaySimProcess::demoFile("ca.pem").c_str(), 1);
        setenv("SSL_CERT_DIR", "/nonexistent", 1);
      } else if (systemCa == SystemCa::kInTheFolder) {
        // A certificate folder as the system keeps it: each CA under the hash of its name.
        setenv("SSL_CERT_FILE", "/nonexistent", 1);
        setenv("SSL_CERT_DIR", caFolder().c_str(), 1);
      }
      GatewayEndpoint endpoint = sim_->endpoint();
      // An unrelated CA when the demo CA is not pinned, so the pin is never empty.
      endpoint.pinnedCaPem =
          readTextFile(GatewaySimProcess::demoFile(pinTheDemoCa ? "ca.pem" : "rogue-ca.pem"));
      GatewayClient client(endpoint, ui_);
      std::string reply;
      int code =
          client.postRsaEnvelope(client.actionUrl("checkVersion"), {{"version", "1.3"}}, reply);
      return code == 0 ? 0 : code == 59999 ? 1 : 2;
    });
    return status == 0 ? 0 : status == 1 ? 59999 : -1;
  }

  // A folder holding the demo CA under its subject hash, as update-ca-certificates
  // links the system's certificates.
  std::string caFolder() {
    const std::string folder = temp_.path("certs");
    std::filesystem::create_directories(folder);
    const std::string pem = readTextFile(GatewaySimProcess::demoFile("ca.pem"));
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.0", X509_subject_name_hash(cert.get()));
    writeTextFile(folder + "/" + name, pem);
    return folder;
  }
  TempHome temp_;
};

TEST_F(TlsTrustTest, SystemStoreAndPinnedCaAreBothTrusted) {
  ASSERT_NO_FATAL_FAILURE(startSim());
  EXPECT_EQ(postInChild(SystemCa::kNotTheDemoCa, true), 0);
  EXPECT_EQ(postInChild(SystemCa::kInTheBundle, false), 0);
  EXPECT_EQ(postInChild(SystemCa::kInTheFolder, false), 0);
  EXPECT_EQ(postInChild(SystemCa::kNotTheDemoCa, false), 59999);
}

}  // namespace
}  // namespace valo::test
