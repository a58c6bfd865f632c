// A CA bundle read by subject on demand: the issuer of a chain is found among damaged and
// unrelated entries, and nothing else is trusted.
#include "gateway/lazy_ca_bundle.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "support/gateway_sim_process.h"
#include "support/temp_home.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;

// The verification result of the demo server's certificate against a store holding only
// the bundle `pem`; -1 when the bundle could not be read.
int verifyServerAgainstBundle(const std::string& pem) {
  TempHome home;
  const std::string path = home.path("bundle.pem");
  writeTextFile(path, pem);
  StorePtr store(X509_STORE_new(), X509_STORE_free);
  if (!addLazyCaBundle(store.get(), path)) return -1;
  const std::string serverPem = readTextFile(GatewaySimProcess::demoFile("server.pem"));
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(serverPem.data(), static_cast<int>(serverPem.size())), BIO_free);
  std::unique_ptr<X509, decltype(&X509_free)> server(
      PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> ctx(X509_STORE_CTX_new(),
                                                                      X509_STORE_CTX_free);
  if (!server || !ctx || X509_STORE_CTX_init(ctx.get(), store.get(), server.get(), nullptr) != 1) {
    return -2;
  }
  return X509_verify_cert(ctx.get()) == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx.get());
}

TEST(LazyCaBundleTest, TheIssuerIsFoundAmongDamagedAndUnrelatedCertificates) {
  const std::string ca = readTextFile(GatewaySimProcess::demoFile("ca.pem"));
  const std::string rogue = readTextFile(GatewaySimProcess::demoFile("rogue-ca.pem"));
  const std::string damaged = "-----BEGIN CERTIFICATE-----\nMIIBAAAA\n-----END CERTIFICATE-----\n";
  const std::string notACertificate =
      "-----BEGIN PUBLIC KEY-----\nMFwwDQYJKoZIhvcNAQEBBQADSwAwSAJBAA==\n-----END PUBLIC "
      "KEY-----\n";

  EXPECT_EQ(verifyServerAgainstBundle(damaged + rogue + notACertificate + ca), X509_V_OK);
  EXPECT_EQ(verifyServerAgainstBundle(rogue + damaged),
            X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
  EXPECT_EQ(verifyServerAgainstBundle(""), X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY);
}

TEST(LazyCaBundleTest, AMissingBundleLeavesTheStoreAsItWas) {
  StorePtr store(X509_STORE_new(), X509_STORE_free);
  EXPECT_FALSE(addLazyCaBundle(store.get(), "/nonexistent/bundle.pem"));
}

}  // namespace
}  // namespace valo::test
