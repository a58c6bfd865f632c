/*
 * Checks what clients send to the simulated gateway and issues certificates from a two-level test
 * chain. checkRequest decodes a Base64 DER PKCS#10 request and checks its self-signature and
 * requested name. verifyIdentitySignature checks a detached-style PKCS#7 SignedData against exact
 * content and an expected signer certificate. IssuingCa creates an RSA root and an intermediate CA
 * under it on first use (ensureChain) and signs one-year end-entity certificates with the
 * intermediate. It also packs the chain into PKCS#7 and saves and restores the chain as JSON.
 * describeIssued turns an issued certificate into the gateway's answer fields.
 */
#include "issuing_ca.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <utility>

namespace valo::sim {
namespace {

// These deleters let unique_ptr free OpenSSL objects on every early return below.
struct Pkcs7Deleter {
  void operator()(PKCS7* p7) const { PKCS7_free(p7); }
};
using Pkcs7 = std::unique_ptr<PKCS7, Pkcs7Deleter>;
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct X509StackDeleter {
  void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct BnDeleter {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};

// Lifetimes in seconds for X509_gmtime_adj, with no leap days: 31,536,000 for one year and
// 630,720,000 for twenty, which still fits a 32-bit long.
constexpr long kOneYear = 365L * 24 * 3600;
constexpr long kTwentyYears = 20 * kOneYear;

// Takes ownership of `der` from an i2d call and frees it on every path. A negative length, which
// i2d returns on failure, yields "".
std::string fromDer(int length, unsigned char* der) {
  std::string bytes;
  if (length > 0 && der) bytes.assign(reinterpret_cast<char*>(der), static_cast<size_t>(length));
  OPENSSL_free(der);
  return bytes;
}

// ASN1_STRING_to_UTF8 converts any string type, BMPString included, so callers get UTF-8 whatever
// the entry's encoding. Gives "" when conversion fails.
std::string entryText(X509_NAME_ENTRY* entry) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(entry));
  std::string text;
  if (length >= 0) text.assign(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

// The name a request asks for: its first CN, or the value of a subject made of one
// countryName written as BMPString.
std::optional<std::string> requestedName(X509_NAME* subject) {
  // Searching from -1 finds the first CN, so a subject with several CNs yields the first one.
  const int cn = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  if (cn >= 0) return entryText(X509_NAME_get_entry(subject, cn));
  // The countryName form is accepted only when it is the subject's sole entry.
  if (X509_NAME_entry_count(subject) != 1) return std::nullopt;
  X509_NAME_ENTRY* entry = X509_NAME_get_entry(subject, 0);
  if (OBJ_obj2nid(X509_NAME_ENTRY_get_object(entry)) != NID_countryName ||
      ASN1_STRING_type(X509_NAME_ENTRY_get_data(entry)) != V_ASN1_BMPSTRING) {
    return std::nullopt;
  }
  return entryText(entry);
}

// The caller owns the returned name; makeCert takes it over and frees it.
X509_NAME* caName(const char* cn) {
  X509_NAME* name = X509_NAME_new();
  auto add = [name](const char* field, const char* value) {
    X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
  };
  add("C", "TW");
  add("O", "VALO test only");
  add("CN", cn);
  return name;
}

// The context names the issuer and subject so "hash" can compute the subject key identifier from
// the certificate's public key and "keyid" can copy the issuer's. The public key must therefore be
// set first, and the issuer must already carry a subject key identifier.
bool addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (!extension) return false;
  const bool added = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return added;
}

// A random positive serial of 8 bytes whose hexadecimal text has no leading zero.
bool setRandomSerial(X509* cert) {
  unsigned char bytes[8];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return false;
  // Clearing the top bit keeps the DER INTEGER positive. Setting 0x10 puts the first byte in
  // 0x10..0x7f, so the hex text is always 16 digits with no leading zero; for example, 0x85
  // becomes 0x15.
  bytes[0] = static_cast<unsigned char>((bytes[0] & 0x7f) | 0x10);
  std::unique_ptr<BIGNUM, BnDeleter> number(BN_bin2bn(bytes, sizeof bytes, nullptr));
  return number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(cert)) != nullptr;
}

// A certificate of `subject` (taken over) for `key`, signed by `issuerKey` under
// `issuer` (nullptr: self-signed).
Certificate makeCert(X509_NAME* subject, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                     long lifetime, bool ca) {
  // Version value 2 means X.509 v3, which extensions require. notBefore is set 60 seconds back so
  // a client with a slightly late clock still sees the certificate as valid.
  Certificate cert(X509_new());
  bool ok =
      cert && X509_set_version(cert.get(), 2) == 1 && setRandomSerial(cert.get()) &&
      X509_set_subject_name(cert.get(), subject) == 1 &&
      X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : subject) == 1 &&
      X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60) != nullptr &&
      X509_gmtime_adj(X509_getm_notAfter(cert.get()), lifetime) != nullptr &&
      X509_set_pubkey(cert.get(), key) == 1;
  // X509_set_subject_name stores a copy, so the name is freed here on both success and failure.
  X509_NAME_free(subject);
  // For a self-signed root, the certificate is its own issuer in the extension context.
  X509* signer = issuer ? issuer : cert.get();
  ok = ok &&
       addExtension(cert.get(), signer, NID_basic_constraints,
                    ca ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
       addExtension(cert.get(), signer, NID_key_usage,
                    ca ? "critical,keyCertSign,cRLSign"
                       : "critical,digitalSignature,nonRepudiation,keyEncipherment") &&
       addExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
       (!issuer || addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid")) &&
       X509_sign(cert.get(), issuerKey, EVP_sha256()) > 0;
  if (!ok) {
    // Clears the error queue so later OpenSSL calls on this thread do not report stale errors.
    ERR_clear_error();
    return nullptr;
  }
  return cert;
}

// timegm reads the ASN.1 time as UTC, and localtime_r shifts it to the local zone before
// formatting it as 14 digits. Any failed step yields "".
std::string localTimeText(const ASN1_TIME* time) {
  std::tm tm{};
  if (ASN1_TIME_to_tm(time, &tm) != 1) return std::string();
  const time_t seconds = timegm(&tm);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return std::string();
  char text[32];
  return std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local) ? text : "";
}

// BN_bn2hex gives upper-case hex; leading zeros are then stripped. A zero serial yields "".
std::string serialHex(X509* cert) {
  std::unique_ptr<BIGNUM, BnDeleter> number(
      ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr));
  if (!number) return std::string();
  char* hex = BN_bn2hex(number.get());
  std::string text = hex ? hex : "";
  OPENSSL_free(hex);
  const size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// "CN=..., OU=..., O=..., L=..., S=..., C=..." with the elements the name has: the form
// in which the client describes a PFX file's issuer, so the issuer the gateway names
// compares equal with it.
std::string nameText(X509_NAME* name) {
  // The output follows this fixed order, whatever the order in the name, and takes the first entry
  // of each kind. The issuing CA, for example, gives "CN=VALO Test Issuing CA, O=VALO test only,
  // C=TW".
  static const std::pair<int, const char*> kOrder[] = {
      {NID_commonName, "CN"},  {NID_organizationalUnitName, "OU"}, {NID_organizationName, "O"},
      {NID_localityName, "L"}, {NID_stateOrProvinceName, "S"},     {NID_countryName, "C"}};
  std::string text;
  for (const auto& [nid, key] : kOrder) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) continue;
    if (!text.empty()) text += ", ";
    text += std::string(key) + "=" + entryText(X509_NAME_get_entry(name, index));
  }
  return text;
}

}  // namespace

std::optional<CheckedRequest> checkRequest(const std::string& base64, std::string& why) {
  const std::optional<std::string> der = base64DecodeStrict(base64);
  if (!der || der->empty()) {
    why = "the request is not Base64";
    return std::nullopt;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
  CertRequest request(d2i_X509_REQ(nullptr, &bytes, static_cast<long>(der->size())));
  // d2i advances `bytes` past what it parsed. Requiring it to reach the end rejects any trailing
  // data after the request.
  if (!request || bytes != reinterpret_cast<const unsigned char*>(der->data()) + der->size()) {
    ERR_clear_error();
    why = "the request is not one DER PKCS#10 request";
    return std::nullopt;
  }
  EVP_PKEY* key = X509_REQ_get0_pubkey(request.get());
  // The self-signature shows the requester holds the private key of the key it asks to certify.
  if (!key || X509_REQ_verify(request.get(), key) != 1) {
    ERR_clear_error();
    why = "the request's signature does not verify";
    return std::nullopt;
  }
  std::optional<std::string> name = requestedName(X509_REQ_get_subject_name(request.get()));
  // A present but empty name is rejected as well.
  if (!name || name->empty()) {
    why = "the request's subject is neither a CN nor one BMPString countryName";
    return std::nullopt;
  }
  return CheckedRequest{std::move(request), *name};
}

bool verifyIdentitySignature(const std::string& sign, const std::string& content,
                             const std::string& signerDer, std::string& why) {
  const std::optional<std::string> der = base64DecodeStrict(sign);
  if (!der || der->empty()) {
    why = "the signature is not Base64";
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
  Pkcs7 p7(d2i_PKCS7(nullptr, &bytes, static_cast<long>(der->size())));
  if (!p7 || !PKCS7_type_is_signed(p7.get())) {
    ERR_clear_error();
    why = "the signature is not a PKCS#7 SignedData";
    return false;
  }
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
  if (sk_PKCS7_SIGNER_INFO_num(signers) != 1) {
    why = "the signature has not exactly one signer";
    return false;
  }
  X509_ALGOR* digest = nullptr;
  PKCS7_SIGNER_INFO_get0_algs(sk_PKCS7_SIGNER_INFO_value(signers, 0), nullptr, &digest, nullptr);
  const ASN1_OBJECT* digestObject = nullptr;
  if (digest) X509_ALGOR_get0(&digestObject, nullptr, nullptr, digest);
  // If the digest algorithm is missing, the NID is undefined, so the signature is rejected here
  // too.
  if (OBJ_obj2nid(digestObject) != NID_sha1) {
    why = "the signature's digest is not SHA-1";
    return false;
  }
  std::unique_ptr<BIO, BioDeleter> out(BIO_new(BIO_s_mem()));
  // The signer certificate must be embedded in the PKCS#7, since no certificates are passed in.
  // PKCS7_NOVERIFY skips chain checks on that certificate, but the signature itself is still
  // verified. The signed content is written to `out`.
  if (PKCS7_verify(p7.get(), nullptr, nullptr, nullptr, out.get(), PKCS7_NOVERIFY) != 1) {
    ERR_clear_error();
    why = "the signature does not verify";
    return false;
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(out.get(), &data);
  // The comparison is byte for byte, so any change in encoding or line endings fails.
  if (std::string(data, static_cast<size_t>(length)) != content) {
    why = "the signed content is not the csr text";
    return false;
  }
  std::unique_ptr<STACK_OF(X509), X509StackDeleter> signerCerts(
      PKCS7_get0_signers(p7.get(), nullptr, 0));
  // The single signer is identified by comparing its full DER with `signerDer`.
  if (!signerCerts || sk_X509_num(signerCerts.get()) != 1 ||
      certDer(sk_X509_value(signerCerts.get(), 0)) != signerDer) {
    ERR_clear_error();
    why = "the signer is not the current certificate";
    return false;
  }
  return true;
}

bool IssuingCa::ensureChain() {
  // Once both certificates exist, later calls do nothing. After a partial failure, the next call
  // makes both keys again.
  if (root_ && intermediate_) return true;
  rootKey_ = generateRsaKey();
  intermediateKey_ = generateRsaKey();
  if (!rootKey_ || !intermediateKey_) return false;
  root_ = makeCert(caName("VALO Test Root CA"), rootKey_.get(), nullptr, rootKey_.get(),
                   kTwentyYears, true);
  if (!root_) return false;
  intermediate_ = makeCert(caName("VALO Test Issuing CA"), intermediateKey_.get(), root_.get(),
                           rootKey_.get(), kTwentyYears, true);
  return intermediate_ != nullptr;
}

// Only the request's public key is used. The subject comes from `cn` under the fixed C and O,
// never from the request's own subject.
Certificate IssuingCa::issue(X509_REQ* request, const std::string& cn) {
  if (!ensureChain()) return nullptr;
  EVP_PKEY* key = X509_REQ_get0_pubkey(request);
  if (!key) return nullptr;
  X509_NAME* subject = caName(cn.c_str());
  return makeCert(subject, key, intermediate_.get(), intermediateKey_.get(), kOneYear, false);
}

// The SignedData holds empty data content and no signers, so it serves only to carry the three
// certificates.
std::string IssuingCa::chainBase64(X509* endEntity) {
  if (!ensureChain()) return std::string();
  Pkcs7 p7(PKCS7_new());
  if (!p7 || PKCS7_set_type(p7.get(), NID_pkcs7_signed) != 1 ||
      PKCS7_content_new(p7.get(), NID_pkcs7_data) != 1 ||
      PKCS7_add_certificate(p7.get(), endEntity) != 1 ||
      PKCS7_add_certificate(p7.get(), intermediate_.get()) != 1 ||
      PKCS7_add_certificate(p7.get(), root_.get()) != 1) {
    ERR_clear_error();
    return std::string();
  }
  unsigned char* der = nullptr;
  const int length = i2d_PKCS7(p7.get(), &der);
  return base64Encode(fromDer(length, der));
}

namespace {

// The key is written as unencrypted PEM, with no cipher and no passphrase.
std::string keyPem(EVP_PKEY* key) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    ERR_clear_error();
    return std::string();
  }
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  // The data belongs to the memory BIO, so it is copied into the string before the BIO is freed.
  return std::string(data, static_cast<size_t>(length));
}

// The BIO reads `pem` in place without copying. An empty or malformed text yields nullptr.
PrivateKey keyFromPem(const std::string& pem) {
  std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  PrivateKey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) ERR_clear_error();
  return key;
}

}  // namespace

Json IssuingCa::saved() const {
  // A Json null marks that no chain exists yet.
  if (!root_ || !intermediate_) return nullptr;
  return Json{{"rootKey", keyPem(rootKey_.get())},
              {"intermediateKey", keyPem(intermediateKey_.get())},
              {"root", certBase64(root_.get())},
              {"intermediate", certBase64(intermediate_.get())}};
}

// All four parts are parsed into locals before any member is replaced, so a missing or unreadable
// part leaves the current chain intact.
bool IssuingCa::restore(const Json& saved) {
  if (!saved.is_object()) return false;
  PrivateKey rootKey = keyFromPem(saved.value("rootKey", ""));
  PrivateKey intermediateKey = keyFromPem(saved.value("intermediateKey", ""));
  Certificate root = certFromBase64(saved.value("root", ""));
  Certificate intermediate = certFromBase64(saved.value("intermediate", ""));
  if (!rootKey || !intermediateKey || !root || !intermediate) return false;
  rootKey_ = std::move(rootKey);
  intermediateKey_ = std::move(intermediateKey);
  root_ = std::move(root);
  intermediate_ = std::move(intermediate);
  return true;
}

// Yields "" when encoding fails.
std::string certDer(X509* cert) {
  unsigned char* der = nullptr;
  const int length = i2d_X509(cert, &der);
  return fromDer(length, der);
}

std::string certBase64(X509* cert) { return base64Encode(certDer(cert)); }

// An empty decode makes d2i_X509 fail, so the result is nullptr.
Certificate certFromBase64(const std::string& base64) {
  const std::optional<std::string> der = base64DecodeStrict(base64);
  if (!der) return nullptr;
  const auto* bytes = reinterpret_cast<const unsigned char*>(der->data());
  Certificate cert(d2i_X509(nullptr, &bytes, static_cast<long>(der->size())));
  if (!cert) ERR_clear_error();
  return cert;
}

Json describeIssued(X509* cert) {
  X509_NAME* subject = X509_get_subject_name(cert);
  const int cnIndex = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
  const std::string cn = cnIndex >= 0 ? entryText(X509_NAME_get_entry(subject, cnIndex)) : "";
  Json fields = Json::object();
  // With no '-' in the CN, substr takes all of it; "A123-01" gives "A123", and an empty CN gives
  // "".
  fields["certUserId"] = cn.substr(0, cn.find('-'));
  fields["cn"] = cn;
  fields["serial"] = serialHex(cert);
  fields["issuer"] = nameText(X509_get_issuer_name(cert));
  fields["notBefore"] = localTimeText(X509_get0_notBefore(cert));
  fields["notAfter"] = localTimeText(X509_get0_notAfter(cert));
  return fields;
}

}  // namespace valo::sim
