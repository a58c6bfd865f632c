/*
 * Builds X.509 certificates, chains and PKCS#7 messages for tests with OpenSSL, and checks
 * SignedData. makeCert fills a certificate from CertOptions through makeName, addConfExtension and
 * addExtension, then signs it. makeChain calls makeCert three times with the cached keys 0, 1 and
 * 2, so each certificate is signed by the key of the one above it. Building steps that fail throw
 * through require, while checkSignedData returns its default result on input it cannot parse.
 */
#include "support/test_certs.h"

#include <openssl/bn.h>
#include <openssl/pkcs7.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <stdexcept>

#include "core/base64.h"

namespace valo::test {
namespace {

void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

X509NamePtr makeName(const NameEntries& entries) {
  X509NamePtr name(X509_NAME_new());
  // Entries are appended in the given order, so the encoded name keeps the order of the list.
  for (const auto& [key, value] : entries) {
    // Raw UTF8String: no length limits, so overlong values can be tried.
    require(X509_NAME_add_entry_by_txt(name.get(), key.c_str(), V_ASN1_UTF8STRING,
                                       reinterpret_cast<const unsigned char*>(value.c_str()),
                                       static_cast<int>(value.size()), -1, 0) == 1,
            "name entry");
  }
  return name;
}

// Adds a non-critical extension whose value is taken as already DER-encoded; OBJ_txt2obj with 1
// accepts only the dotted numeric form, so a short name such as "basicConstraints" throws here.
void addExtension(X509* cert, const std::string& oid, const std::string& der) {
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(oid.c_str(), 1),
                                                                   ASN1_OBJECT_free);
  std::unique_ptr<ASN1_OCTET_STRING, decltype(&ASN1_OCTET_STRING_free)> value(
      ASN1_OCTET_STRING_new(), ASN1_OCTET_STRING_free);
  require(object && value &&
              ASN1_OCTET_STRING_set(value.get(), reinterpret_cast<const unsigned char*>(der.data()),
                                    static_cast<int>(der.size())) == 1,
          "extension value");
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
      X509_EXTENSION_create_by_OBJ(nullptr, object.get(), 0, value.get()), X509_EXTENSION_free);
  require(extension && X509_add_ext(cert, extension.get(), -1) == 1, "extension");
}

// Uses OpenSSL's config syntax; "hash" for the subject key identifier is computed from the
// subject's public key, which is why makeCert sets the key before calling this.
void addConfExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, decltype(&X509_EXTENSION_free)> extension(
      X509V3_EXT_conf_nid(nullptr, &context, nid, value), X509_EXTENSION_free);
  require(extension && X509_add_ext(cert, extension.get(), -1) == 1, "v3 extension");
}

}  // namespace

EVP_PKEY* testKey(int index) {
  // Keys live for the whole process; keys[index] creates an empty entry on first use, which is
  // what triggers generation.
  static std::map<int, EvpPkeyPtr> keys;
  EvpPkeyPtr& key = keys[index];
  if (!key) {
    key.reset(EVP_RSA_gen(1024));
    require(key != nullptr, "key");
  }
  return key.get();
}

X509Ptr makeCert(const CertOptions& options) {
  X509Ptr cert(X509_new());
  // Version value 2 encodes X.509 v3, which the extensions require.
  require(cert && X509_set_version(cert.get(), 2) == 1, "new");
  BIGNUM* number = nullptr;
  // BN_hex2bn returns the number of hex digits it parsed, so an empty serialHex gives 0 and
  // throws; the BIGNUM it allocates is then freed by the unique_ptr.
  require(BN_hex2bn(&number, options.serialHex.c_str()) > 0, "serial");
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(number, BN_free);
  require(BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) != nullptr, "serial");
  X509NamePtr subject = makeName(options.subject);
  X509NamePtr issuer = makeName(options.issuer.empty() ? options.subject : options.issuer);
  require(X509_set_subject_name(cert.get(), subject.get()) == 1 &&
              X509_set_issuer_name(cert.get(), issuer.get()) == 1,
          "names");
  require(ASN1_TIME_set_string(X509_getm_notBefore(cert.get()), options.notBefore.c_str()) == 1 &&
              ASN1_TIME_set_string(X509_getm_notAfter(cert.get()), options.notAfter.c_str()) == 1,
          "validity");
  require(X509_set_pubkey(cert.get(), options.subjectKey) == 1, "public key");
  addConfExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
  switch (options.constraints) {
    case CertOptions::Constraints::kNone:
      break;
    case CertOptions::Constraints::kEndEntity:
      addConfExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:FALSE");
      break;
    case CertOptions::Constraints::kCa:
      addConfExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE");
      break;
  }
  for (const auto& [oid, der] : options.extensions) addExtension(cert.get(), oid, der);
  // A null issuerKey signs with the subject key, making the certificate self-signed; makeChain
  // sets issuerKey, so the intermediate is signed with key 0 and the end entity with key 1.
  EVP_PKEY* signer = options.issuerKey != nullptr ? options.issuerKey : options.subjectKey;
  require(X509_sign(cert.get(), signer, EVP_sha256()) > 0, "sign");
  return cert;
}

TestChain makeChain(const std::string& endEntityCn) {
  TestChain chain;
  // caName is both the intermediate's subject and the end entity's issuer, so the two uses must
  // stay equal for the chain to link; the root keeps the default serial 01.
  const NameEntries rootName = {{"C", "TW"}, {"O", "Test Org"}, {"CN", "Test Root CA"}};
  const NameEntries caName = {{"C", "TW"}, {"O", "Test Org"}, {"OU", "Unit"}, {"CN", "Test CA"}};
  CertOptions root;
  root.subject = rootName;
  root.subjectKey = testKey(0);
  root.constraints = CertOptions::Constraints::kCa;
  chain.root = makeCert(root);
  CertOptions ca;
  ca.subject = caName;
  ca.issuer = rootName;
  ca.subjectKey = testKey(1);
  ca.issuerKey = testKey(0);
  ca.serialHex = "02";
  ca.constraints = CertOptions::Constraints::kCa;
  chain.intermediate = makeCert(ca);
  CertOptions ee;
  ee.subject = {{"C", "TW"}, {"O", "Test Org"}, {"CN", endEntityCn}};
  ee.issuer = caName;
  ee.subjectKey = testKey(2);
  ee.issuerKey = testKey(1);
  ee.serialHex = "0A1B";
  chain.endEntity = makeCert(ee);
  chain.endEntityKey = testKey(2);
  return chain;
}

std::string pkcs7ChainBase64(const std::vector<X509*>& certs) {
  Pkcs7Ptr message(PKCS7_new());
  // A signed-data shell with empty data content and no signer infos; it only carries the
  // certificates.
  require(message && PKCS7_set_type(message.get(), NID_pkcs7_signed) == 1 &&
              PKCS7_content_new(message.get(), NID_pkcs7_data) == 1,
          "pkcs7");
  for (X509* cert : certs) require(PKCS7_add_certificate(message.get(), cert) == 1, "add");
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(message.get(), &der);
  require(length > 0, "encode");
  std::string text = base64Encode(der, static_cast<size_t>(length));
  OPENSSL_free(der);
  return text;
}

SignedDataCheck checkSignedData(const std::string& der) {
  SignedDataCheck check;
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  Pkcs7Ptr message(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
  // Bad DER or a type other than signed returns the default: not verified, zero certificates and
  // empty strings.
  if (!message || !PKCS7_type_is_signed(message.get())) return check;
  BioPtr out(BIO_new(BIO_s_mem()));
  // PKCS7_NOVERIFY skips chain building and trust, so only the signature is checked; PKCS7_BINARY
  // stops line-ending translation of the content.
  check.verified = PKCS7_verify(message.get(), nullptr, nullptr, nullptr, out.get(),
                                PKCS7_NOVERIFY | PKCS7_BINARY) == 1;
  check.content = memoryBioText(out.get());
  check.certificates = sk_X509_num(message->d.sign->cert);
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(message.get());
  // The digest and signed attributes are filled only when there is exactly one signer; with none
  // or several they stay empty and false.
  if (sk_PKCS7_SIGNER_INFO_num(signers) == 1) {
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    check.digest = OBJ_nid2sn(OBJ_obj2nid(signer->digest_alg->algorithm));
    check.signedAttributes = sk_X509_ATTRIBUTE_num(signer->auth_attr) > 0;
  }
  return check;
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  // Saves TZ's earlier value, or its absence, so the destructor can restore or unset it.
  if (const char* value = std::getenv("TZ")) previous_ = value;
  ::setenv("TZ", zone, 1);
  ::tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (previous_) {
    ::setenv("TZ", previous_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

std::string commonNameOf(X509* cert) {
  // The text is cut to 255 characters plus the terminator; with no CN the buffer stays zeroed and
  // the result is empty.
  char text[256] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, text, sizeof text);
  return text;
}

}  // namespace valo::test
