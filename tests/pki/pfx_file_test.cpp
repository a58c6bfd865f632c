#include "pki/pfx_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "platform/pkcs12.h"
#include "support/temp_home.h"
#include "support/test_certs.h"
#include "support/test_util.h"

namespace valo {
namespace {

std::string vectorPath(const std::string& name) {
  const char* source = std::getenv("VALO_TEST_SOURCE_DIR");
  return std::string(source == nullptr ? "." : source) + "/tests/pki/data/" + name;
}

Pkcs12Ptr loadPfx(const std::string& path) {
  return platform::decodePkcs12(readFileBytes(path).value_or(""));
}

std::string base64Der(X509* cert) { return base64Encode(certificateDer(cert)); }

// The output of a command, and its exit status.
std::string runCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  status = ::pclose(pipe);
  return output;
}

class PfxFileTest : public ::testing::Test {
 protected:
  test::TempHome home;
  test::TestChain chain = test::makeChain();
  std::string keyPem = privateKeyToPem(chain.endEntityKey);
};

TEST_F(PfxFileTest, SingleCertificateWritesAPfxWithItsKeyAndNothingElse) {
  const std::string path = home.path("new/folder/user.pfx");
  ASSERT_EQ(writePfxFile(base64Der(chain.endEntity.get()), keyPem, path, "pass word"), 0);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  Pkcs12Ptr pfx = loadPfx(path);
  ASSERT_NE(pfx, nullptr);
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), "pass word");
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(X509_cmp(contents->certificate.get(), chain.endEntity.get()), 0);
  EXPECT_EQ(EVP_PKEY_eq(contents->key.get(), chain.endEntityKey), 1);
  EXPECT_EQ(sk_X509_num(contents->others.get()), 0);
  int length = 0;
  const unsigned char* alias = X509_alias_get0(contents->certificate.get(), &length);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(alias), static_cast<size_t>(length)),
            "A123456789-00");

  EXPECT_EQ(checkPfxFile(path, "pass word"), 0);
  EXPECT_EQ(checkPfxFile(path, "wrong"), 52203);
  EXPECT_EQ(checkPfxFile(home.path("missing.pfx"), "pass word"), 52201);
  test::writeTextFile(home.path("junk.pfx"), "junk");
  EXPECT_EQ(checkPfxFile(home.path("junk.pfx"), "pass word"), 52203);
}

TEST_F(PfxFileTest, ChainPutsTheEndEntityFirstWhateverItsPlace) {
  const std::string path = home.path("chain.pfx");
  const std::string chainText =
      test::pkcs7ChainBase64({chain.root.get(), chain.endEntity.get(), chain.intermediate.get()});
  ASSERT_EQ(writePfxFile(chainText, keyPem, path, "pw"), 0);
  Pkcs12Ptr pfx = loadPfx(path);
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), "pw");
  ASSERT_TRUE(contents.has_value());
  EXPECT_EQ(X509_cmp(contents->certificate.get(), chain.endEntity.get()), 0);
  EXPECT_EQ(sk_X509_num(contents->others.get()), 2);
}

TEST_F(PfxFileTest, WrongOrMissingInputsWriteNothing) {
  const std::string path = home.path("user.pfx");
  const std::string cert = base64Der(chain.endEntity.get());
  const std::string foreignKey = privateKeyToPem(test::testKey(4));
  struct Case {
    std::string cert, key, path;
    int code;
  };
  const Case cases[] = {
      {"", keyPem, path, 52101},
      {cert, "", path, 1},
      {cert, keyPem, "", 52105},
      {"bm90IGEgY2VydGlmaWNhdGU=", keyPem, path, 52109},
      {cert, foreignKey, path, 52111},
      // Not a private key: a PFX without its key would be no use to anyone.
      {cert, "-----BEGIN PRIVATE KEY-----\nAAAA\n-----END PRIVATE KEY-----\n", path, 52111},
      {cert, keyPem, home.path("a-folder-already") + "/", 52113},
  };
  std::filesystem::create_directory(home.path("a-folder-already"));
  for (const Case& c : cases) {
    EXPECT_EQ(writePfxFile(c.cert, c.key, c.path, "pw"), c.code) << c.code;
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // A refused key leaves an earlier file as it was.
  test::writeTextFile(path, "earlier");
  EXPECT_EQ(writePfxFile(cert, foreignKey, path, "pw"), 52111);
  EXPECT_EQ(test::readTextFile(path), "earlier");
}

TEST_F(PfxFileTest, EmptyPasswordRoundTrips) {
  const std::string path = home.path("empty.pfx");
  ASSERT_EQ(writePfxFile(base64Der(chain.endEntity.get()), keyPem, path, ""), 0);
  EXPECT_EQ(checkPfxFile(path, ""), 0);
  EXPECT_EQ(checkPfxFile(path, "x"), 52203);
}

TEST_F(PfxFileTest, FilesOfTheOpensslCommandOpenInEveryFormat) {
  for (const char* name : {"vector-aes.p12", "vector-legacy.p12"}) {
    EXPECT_EQ(checkPfxFile(vectorPath(name), "vector-pass"), 0) << name;
    EXPECT_EQ(checkPfxFile(vectorPath(name), "vector-pas"), 52203) << name;
    ParamMap info;
    ASSERT_EQ(readPfxInfo(loadPfx(vectorPath(name)).get(), "vector-pass", info), 0);
    EXPECT_EQ(info["cn"], "V123456789-01");
    EXPECT_EQ(info["certUserId"], "V123456789");
    EXPECT_EQ(info["serial"], "5A5A");
    EXPECT_EQ(info["o"], "Vector Org");
    EXPECT_EQ(info["ou"], "");
    EXPECT_EQ(info["issuer"], "CN=V123456789-01, O=Vector Org, C=TW");
  }
  EXPECT_EQ(checkPfxFile(vectorPath("vector-empty.p12"), ""), 0);
}

TEST_F(PfxFileTest, OurPfxIsTheLegacyFormatToTheOpensslCommand) {
  const std::string path = home.path("user.pfx");
  ASSERT_EQ(writePfxFile(base64Der(chain.endEntity.get()), keyPem, path, "pw"), 0);
  int status = 0;
  const std::string info =
      runCommand("openssl pkcs12 -info -legacy -noout -passin pass:pw -in '" + path + "'", status);
  EXPECT_EQ(status, 0) << info;
  EXPECT_NE(info.find("MAC: sha1, Iteration 2048"), std::string::npos) << info;
  EXPECT_NE(info.find("PKCS7 Encrypted data: pbeWithSHA1And40BitRC2-CBC, Iteration 2048"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Shrouded Keybag: pbeWithSHA1And3-KeyTripleDES-CBC, Iteration 2048"),
            std::string::npos)
      << info;
}

TEST_F(PfxFileTest, InfoNamesTheIssuerByItsPartsAndReadsTimesAsThisCentury) {
  const test::ScopedTimeZone utc("UTC");
  test::CertOptions options;
  options.subject = {{"CN", "B223456789-02"}, {"OU", "People"}, {"O", "Org"}};
  options.issuer = {{"C", "TW"}, {"O", "Issuer Org"}, {"CN", "Issuer CA"}};
  options.subjectKey = chain.endEntityKey;
  options.issuerKey = test::testKey(1);
  options.serialHex = "7F0102030405060708090A0B0C0D0E0F";
  options.notBefore = "491231235959Z";
  options.notAfter = "500101000000Z";
  X509Ptr cert = test::makeCert(options);
  const std::string path = home.path("info.pfx");
  ASSERT_EQ(writePfxFile(base64Der(cert.get()), keyPem, path, "pw"), 0);
  ParamMap info;
  info["keep"] = "me";
  EXPECT_EQ(readPfxInfo(loadPfx(path).get(), "wrong", info), 52403);
  ASSERT_EQ(readPfxInfo(loadPfx(path).get(), "pw", info), 0);
  EXPECT_EQ(info, (ParamMap{{"keep", "me"},
                            {"cn", "B223456789-02"},
                            {"certUserId", "B223456789"},
                            {"ou", "People"},
                            {"o", "Org"},
                            {"serial", "7F0102030405060708090A0B0C0D0E0F"},
                            {"notBefore", "20491231235959"},
                            {"notAfter", "20500101000000"},
                            {"issuer", "CN=Issuer CA, O=Issuer Org, C=TW"}}));

  // Without an issuer CN the text still starts with "CN="; local time shows.
  const test::ScopedTimeZone taipei("Asia/Taipei");
  options.issuer = {{"O", "Nameless"}, {"L", "Taipei"}, {"ST", "Taiwan"}};
  cert = test::makeCert(options);
  ASSERT_EQ(writePfxFile(base64Der(cert.get()), keyPem, path, "pw"), 0);
  ASSERT_EQ(readPfxInfo(loadPfx(path).get(), "pw", info), 0);
  EXPECT_EQ(info["issuer"], "CN=, O=Nameless, L=Taipei, S=Taiwan");
  EXPECT_EQ(info["notAfter"], "20500101080000");
}

TEST_F(PfxFileTest, Asn1TimeTextReadsBothTypes) {
  const test::ScopedTimeZone utc("UTC");
  struct Case {
    const char* text;
    int type;
    const char* expected;
  };
  const Case cases[] = {
      {"491231235959Z", V_ASN1_UTCTIME, "20491231235959"},
      {"500101000000Z", V_ASN1_UTCTIME, "20500101000000"},
      {"990615120000Z", V_ASN1_UTCTIME, "20990615120000"},
      {"20501231235959Z", V_ASN1_GENERALIZEDTIME, "20501231235959"},
      {"18991231235959Z", V_ASN1_GENERALIZEDTIME, ""},
      {"2050", V_ASN1_GENERALIZEDTIME, ""},
      {"500101000000Z", V_ASN1_OCTET_STRING, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ASN1_STRING, decltype(&ASN1_STRING_free)> time(ASN1_STRING_type_new(c.type),
                                                                   ASN1_STRING_free);
    ASSERT_EQ(ASN1_STRING_set(time.get(), c.text, -1), 1);
    EXPECT_EQ(asn1TimeText(time.get()), c.expected) << c.text;
  }
}

TEST_F(PfxFileTest, SignatureVerifiesAndCarriesExactlyTheData) {
  const std::string path = home.path("sign.pfx");
  ASSERT_EQ(writePfxFile(base64Der(chain.endEntity.get()), keyPem, path, "pw"), 0);
  Pkcs12Ptr pfx = loadPfx(path);
  const std::string data("renew\0me\r\n", 10);
  std::string der;
  ASSERT_EQ(signWithPfx(pfx.get(), "pw", data, der), 0);
  const test::SignedDataCheck check = test::checkSignedData(der);
  EXPECT_TRUE(check.verified);
  EXPECT_EQ(check.content, data);
  EXPECT_EQ(check.digest, "SHA1");
  EXPECT_EQ(check.certificates, 1);
  EXPECT_FALSE(check.signedAttributes);

  std::string untouched = "caller's";
  EXPECT_EQ(signWithPfx(pfx.get(), "wrong", data, untouched), 52601);
  EXPECT_EQ(untouched, "caller's");

  // The openssl command agrees.
  test::writeTextFile(home.path("sig.der"), der);
  int status = 0;
  const std::string output = runCommand(
      "openssl smime -verify -noverify -inform DER -in '" + home.path("sig.der") + "'", status);
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("renew"), std::string::npos);
}

}  // namespace
}  // namespace valo
