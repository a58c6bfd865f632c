// A real browser uses what the import put into its database: Debian's Chromium, with HOME
// in a temporary home, authenticates with the imported certificate to a local HTTPS server
// that asks for a client certificate of the test chain.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <filesystem>
#include <thread>

#include "core/openssl_ptr.h"
#include "deploy/browser_identity.h"
#include "deploy/nss_database.h"
#include "support/nss_db_reader.h"
#include "support/temp_home.h"
#include "support/test_certs.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

constexpr char kChromium[] = "/usr/bin/chromium";

void writePem(const std::string& path, const std::vector<X509*>& certs, EVP_PKEY* key = nullptr) {
  BioPtr bio(BIO_new_file(path.c_str(), "w"));
  ASSERT_TRUE(bio);
  for (X509* cert : certs) ASSERT_EQ(PEM_write_bio_X509(bio.get(), cert), 1);
  if (key != nullptr) {
    ASSERT_EQ(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), 1);
  }
}

// An HTTPS server on a free loopback port that accepts only clients with a certificate of
// the chain in `caFile`; its page names the client certificate's subject.
class ClientCertServer {
 public:
  ClientCertServer(const std::string& certFile, const std::string& keyFile,
                   const std::string& caFile)
      : server_([&](SSL_CTX& context) {
          // The test keys are short (1024 bits), which the default security level refuses.
          SSL_CTX_set_security_level(&context, 0);
          if (SSL_CTX_use_certificate_chain_file(&context, certFile.c_str()) != 1 ||
              SSL_CTX_use_PrivateKey_file(&context, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
              SSL_CTX_load_verify_locations(&context, caFile.c_str(), nullptr) != 1) {
            return false;
          }
          SSL_CTX_set_client_CA_list(&context, SSL_load_client_CA_file(caFile.c_str()));
          SSL_CTX_set_verify(&context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
          return true;
        }) {
    server_.Get("/", [](const httplib::Request& request, httplib::Response& response) {
      std::string subject = "none";
      if (X509* peer = SSL_get1_peer_certificate(request.ssl)) {
        X509Ptr owned(peer);
        char line[512];
        X509_NAME_oneline(X509_get_subject_name(peer), line, sizeof(line));
        subject = line;
      }
      response.set_content("<html><body><p id=who>client " + subject + "</p></body></html>",
                           "text/html");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~ClientCertServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }

 private:
  httplib::SSLServer server_;
  int port_ = -1;
  std::thread thread_;
};

TEST(NssBrowserTest, ChromiumAuthenticatesWithTheImportedCertificate) {
  if (!fileExists(kChromium)) GTEST_SKIP() << "Debian's Chromium is not installed";
  TempHome home;
  const TestChain chain = makeChain("A123456789-00-00");
  const std::string certDer = certificateDer(chain.endEntity.get());
  const NssIdentity identity =
      browserIdentity(chain.endEntityKey, certDer,
                      {certificateDer(chain.root.get()), certificateDer(chain.intermediate.get())},
                      "A123456789-00-00");
  const std::string nssdb = home.home() + "/.pki/nssdb";
  ASSERT_EQ(importIntoNssDatabase(nssdb, true, identity, {}, nullptr).status,
            NssImportStatus::kImported);

  // The server's own certificate is not trusted by anyone; the browser is told to go on.
  CertOptions serverOptions;
  serverOptions.subject = {{"CN", "127.0.0.1"}};
  serverOptions.subjectKey = testKey(3);
  X509Ptr serverCert = makeCert(serverOptions);
  const std::string serverPem = home.path("server.pem");
  const std::string caPem = home.path("client-ca.pem");
  ASSERT_NO_FATAL_FAILURE(writePem(serverPem, {serverCert.get()}, testKey(3)));
  ASSERT_NO_FATAL_FAILURE(writePem(caPem, {chain.intermediate.get(), chain.root.get()}));
  ClientCertServer server(serverPem, serverPem, caPem);
  ASSERT_GT(server.port(), 0);
  const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/";

  // Chromium reads the AutoSelectCertificateForUrls policy only from /etc/chromium/policies;
  // the same choice made per profile is the profile's auto_select_certificate content
  // setting, which the policy merely fills. It lives in the private profile's Preferences.
  const std::string profile = home.path("chromium-profile");
  std::filesystem::create_directories(profile + "/Default");
  writeTextFile(profile + "/Default/Preferences",
                R"({"profile":{"content_settings":{"exceptions":{"auto_select_certificate":{")" +
                    url.substr(0, url.size() - 1) +
                    R"(,*":{"setting":{"filters":[{"ISSUER":{"CN":")" +
                    commonNameOf(chain.intermediate.get()) + R"("}}]}}}}}}})");

  const std::string command =
      "cd " + shellQuoted(home.tmp()) + " && timeout 120 " + kChromium +
      " --headless=new --no-sandbox --disable-gpu --no-first-run --disable-extensions"
      " --ignore-certificate-errors --user-data-dir=" +
      shellQuoted(profile) + " --dump-dom " + shellQuoted(url);
  const std::string page = commandOutput(command);
  EXPECT_NE(page.find("client /C=TW/O=Test Org/CN=A123456789-00-00"), std::string::npos) << page;
}

}  // namespace
}  // namespace valo::test
