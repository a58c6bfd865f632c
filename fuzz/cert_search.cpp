// A certificate search text, any text, against a certificate (the input's second part
// when it is one, else a fixed one): matchCertSpec agrees with the criteria over the
// certificate's description, and the issuer-and-serial search always finds the
// certificate it was made from. The readers of "KEY=value" texts stay linear on texts of
// any length, and on short ones give what the expressions they document give.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <regex>
#include <string>

#include "core/openssl_ptr.h"
#include "fuzz_support.h"
#include "pki/cert_info.h"
#include "pki/cert_search.h"
#include "pki/name_text.h"

namespace {

void addEntry(X509_NAME* name, const char* field, const char* value) {
  X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
}

// A user's certificate of the usual shape, made once.
X509* fixedCertificate() {
  static X509* cert = [] {
    valo::EvpPkeyPtr key(EVP_EC_gen("P-256"));
    X509* made = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(made), 0x1234ABCD);
    X509_gmtime_adj(X509_getm_notBefore(made), 0);
    X509_gmtime_adj(X509_getm_notAfter(made), 86400L * 365);
    X509_NAME* subject = X509_get_subject_name(made);
    addEntry(subject, "C", "TW");
    addEntry(subject, "O", "測試證券");
    addEntry(subject, "OU", "RA, 分公司");
    addEntry(subject, "CN", "A123456789-00-00");
    X509_NAME* issuer = X509_get_issuer_name(made);
    addEntry(issuer, "C", "TW");
    addEntry(issuer, "O", "Test \"Quoted\" Org");
    addEntry(issuer, "CN", "Test CA");
    X509_set_pubkey(made, key.get());
    X509_sign(made, key.get(), EVP_sha256());
    return made;
  }();
  return cert;
}

// Short enough for the backtracking matcher.
constexpr size_t kRegexLimit = 64;

void checkNameReaders(const std::string& text) {
  using valo::fuzz::check;
  const std::optional<std::string> value = valo::lastKeyValue(text, "CN");
  const std::string element = valo::replaceFirstElement(text, "OU");
  const std::string assigned = valo::replaceKeyAssignments(text, "O", true, ",O_O=");
  if (text.size() > kRegexLimit) return;
  static const std::regex keyValue(
      R"re(^.*\s*CN\s*=\s*"?([^=]*)"?(\s*,\s*([a-zA-Z0-9_]+)\s*=\s*.*)*$)re");
  std::smatch match;
  const bool matched = std::regex_match(text, match, keyValue);
  check(matched == value.has_value() && (!matched || match[1].str() == *value),
        "lastKeyValue differs from its expression");
  static const std::regex firstElement(
      R"((\s*[a-zA-Z]+\s*=\s*[^,]+\s*,\s*)*(\s*OU\s*=\s*([^,]+))(\s*,\s*[a-zA-Z]+\s*=\s*[^,]+)*)");
  check(std::regex_replace(text, firstElement, "$3", std::regex_constants::format_first_only) ==
            element,
        "replaceFirstElement differs from its expression");
  static const std::regex assignment(R"(\s*,\s*O\s*=\s*)");
  check(std::regex_replace(text, assignment, ",O_O=") == assigned,
        "replaceKeyAssignments differs from its expression");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  const std::vector<std::string> parts = valo::fuzz::splitParts(data, size, 2);
  const std::string& searchText = parts[0];
  valo::X509Ptr parsed = valo::certificateFromDer(parts[1]);
  X509* cert = parsed ? parsed.get() : fixedCertificate();

  valo::ParamMap description;
  valo::describeCert(cert, description);
  const bool matched = valo::matchCertSpec(searchText, cert);
  check(matched == valo::CertCriteria(searchText).matches(description),
        "matchCertSpec differs from the criteria over the description");

  const std::string own = valo::issuerSerialSpec(description["issuer"], description["serial"]);
  check(valo::CertCriteria(own).matches(description),
        "the issuer-and-serial search misses its own certificate");
  checkNameReaders(searchText);
  // The search text as an issuer text, any text.
  valo::CertCriteria(valo::issuerSerialSpec(searchText, description["serial"]));
  return 0;
}
