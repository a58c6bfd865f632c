#include "pki/cert_search.h"

#include <iterator>
#include <regex>

#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "pki/cert_info.h"

namespace valo {
namespace {

// The criterion keys in the order they are compared, with their map entries. A key is
// never found inside a longer one: S_C does not match a criterion S_CN.
struct CriterionPattern {
  const char* entry;
  std::regex pattern;
};

const std::vector<CriterionPattern>& criterionPatterns() {
  static const std::vector<CriterionPattern> patterns = {
      {"cn", keyValuePattern("S_CN")},        {"ou", keyValuePattern("S_OU")},
      {"o", keyValuePattern("S_O")},          {"c", keyValuePattern("S_C")},
      {"serial", keyValuePattern("S_SN")},    {"issuer_cn", keyValuePattern("O_CN")},
      {"issuer_ou", keyValuePattern("O_OU")}, {"issuer_o", keyValuePattern("O_O")},
      {"issuer_c", keyValuePattern("O_C")},
  };
  return patterns;
}

}  // namespace

CertCriteria::CertCriteria(const std::string& searchText) {
  static const std::regex blanks(R"(^\s+|\s+$)");
  static const std::regex edges(R"(^[\s"]+|[\s"]+$)");
  for (const std::string& rawPiece : splitText(searchText, "//")) {
    const std::string piece = regexReplaceAll(rawPiece, blanks, "");
    if (piece.empty()) continue;
    std::vector<Criterion> criteria;
    for (const CriterionPattern& criterion : criterionPatterns()) {
      std::optional<std::vector<std::string>> groups = regexMatchGroups(piece, criterion.pattern);
      if (!groups) continue;
      std::string value = regexReplaceAll((*groups)[1], edges, "");
      if (!value.empty()) criteria.push_back({criterion.entry, std::move(value)});
    }
    alternatives_.push_back(std::move(criteria));
  }
}

bool CertCriteria::matches(const ParamMap& description) const {
  for (const std::vector<Criterion>& criteria : alternatives_) {
    bool differs = false;
    for (const Criterion& criterion : criteria) {
      const auto entry = description.find(criterion.entry);
      const std::string& actual = entry == description.end() ? std::string() : entry->second;
      if (actual != criterion.value) {
        differs = true;
        break;
      }
    }
    if (!differs) return true;
  }
  return false;
}

bool matchCertSpec(const std::string& searchText, X509* cert) {
  ParamMap description;
  describeCert(cert, description);
  return CertCriteria(searchText).matches(description);
}

std::string issuerSerialSpec(const std::string& issuer, const std::string& serial) {
  static const std::regex replacements[] = {
      std::regex(R"(\s*CN\s*=\s*)"),       std::regex(R"(\s*OU\s*=\s*)"),
      std::regex(R"(\s*O\s*=\s*)"),        std::regex(R"(\s*C\s*=\s*)"),
      std::regex(R"(\s*,\s*O_CN\s*=\s*)"), std::regex(R"(\s*,\s*O_OU\s*=\s*)"),
      std::regex(R"(\s*,\s*O_O\s*=\s*)"),  std::regex(R"(\s*,\s*O_C\s*=\s*)"),
  };
  static const char* const formats[] = {
      "O_CN=", "O_OU=", "O_O=", "O_C=", ",O_CN=", ",O_OU=", ",O_O=", ",O_C="};
  std::string criteria = issuer;
  for (size_t i = 0; i < std::size(replacements); ++i) {
    criteria = regexReplaceAll(criteria, replacements[i], formats[i]);
  }
  return criteria + "//" + ",S_SN=" + serial + "//";
}

int findCertByIssuerSerial(platform::CertStore* store, const std::string& issuer,
                           const std::string& serial, platform::StoredCert& found) {
  if (store == nullptr) return code::kStoreOpenFailed;
  // The search text accepts the issuer or the serial. After a renewal the store holds the
  // user's older certificate of the same issuer ahead of the current one, so a
  // certificate with both is taken first; only when there is none does the first
  // certificate matching either alternative count.
  const std::string searchText = issuerSerialSpec(issuer, serial);
  const CertCriteria both(searchText.substr(0, searchText.find("//")) + ",S_SN=" + serial);
  const CertCriteria either(searchText);
  std::vector<platform::StoredCert> certs = store->certificates();
  std::vector<ParamMap> descriptions(certs.size());
  std::vector<bool> readable(certs.size());
  for (size_t i = 0; i < certs.size(); ++i)
    readable[i] = describeCertDer(certs[i].der, descriptions[i]) == code::kSuccess;
  for (const CertCriteria* wanted : {&both, &either}) {
    if (wanted == &both && serial.empty()) continue;
    for (size_t i = 0; i < certs.size(); ++i) {
      if (readable[i] && wanted->matches(descriptions[i])) {
        found = std::move(certs[i]);
        return code::kSuccess;
      }
    }
  }
  return code::kNoMatchingCert;
}

}  // namespace valo
