#include "pki/cert_search.h"

#include <iterator>

#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "pki/cert_info.h"
#include "pki/name_text.h"

namespace valo {
namespace {

// The criterion keys in the order they are compared, with their map entries. A key is
// never found inside a longer one: S_C does not match a criterion S_CN.
struct CriterionKey {
  const char* entry;
  const char* key;
};

constexpr CriterionKey kCriterionKeys[] = {
    {"cn", "S_CN"},        {"ou", "S_OU"},      {"o", "S_O"},
    {"c", "S_C"},          {"serial", "S_SN"},  {"issuer_cn", "O_CN"},
    {"issuer_ou", "O_OU"}, {"issuer_o", "O_O"}, {"issuer_c", "O_C"},
};

}  // namespace

CertCriteria::CertCriteria(const std::string& searchText) {
  for (const std::string& rawPiece : splitText(searchText, "//")) {
    const std::string piece = trimWhiteSpace(rawPiece);
    if (piece.empty()) continue;
    std::vector<Criterion> criteria;
    bool emptySerial = false;
    for (const CriterionKey& criterion : kCriterionKeys) {
      const std::optional<std::string> found = lastKeyValue(piece, criterion.key);
      if (!found) continue;
      std::string value = trimBlanksAndQuotes(*found);
      if (!value.empty()) {
        criteria.push_back({criterion.entry, std::move(value)});
      } else if (std::string_view(criterion.entry) == "serial") {
        emptySerial = true;
      }
    }
    // A serial the gateway left empty identifies no certificate; without this the
    // alternative would name no criterion and match the first certificate of the store.
    if (emptySerial) continue;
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
  // Each issuer element becomes its criterion ("CN =" -> "O_CN="), then the blanks
  // around the "," before each criterion go.
  static const struct {
    const char* key;
    bool afterComma;
    const char* replacement;
  } kSteps[] = {
      {"CN", false, "O_CN="}, {"OU", false, "O_OU="},   {"O", false, "O_O="},
      {"C", false, "O_C="},   {"O_CN", true, ",O_CN="}, {"O_OU", true, ",O_OU="},
      {"O_O", true, ",O_O="}, {"O_C", true, ",O_C="},
  };
  std::string criteria = issuer;
  for (const auto& step : kSteps) {
    criteria = replaceKeyAssignments(criteria, step.key, step.afterComma, step.replacement);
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
