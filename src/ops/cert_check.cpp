/*
 * Builds an offline expiry report of the end-entity certificates held in the store MY and in the
 * public copies of PFX files. The reminder threshold is read from the registry and handed to
 * checkHeldCertificates. Each certificate is read by describeHeld, merged by SHA-1 thumbprint,
 * given a state from the latest notBefore of its subject, the clock and the threshold, and then
 * sorted.
 */
#include "ops/cert_check.h"

#include <openssl/x509.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "core/openssl_ptr.h"
#include "pki/cert_info.h"
#include "pki/cert_role.h"
#include "pki/held_pfx_copies.h"
#include "pki/x500_name.h"

namespace valo {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// The upper bound for a threshold read from the registry; a larger value falls back to the
// default.
constexpr int kMaxReminderDays = 3650;

// ASN1_TIME_to_tm fills a UTC broken-down time, so timegm, not mktime, turns it into seconds
// without applying the local zone.
std::optional<TimePoint> timePointOf(const ASN1_TIME* time) {
  std::tm utc{};
  if (time == nullptr || ASN1_TIME_to_tm(time, &utc) != 1) return std::nullopt;
  return std::chrono::system_clock::from_time_t(::timegm(&utc));
}

// The certificate's entry, without its state; nullopt for a certificate that cannot be read
// or is a CA's.
std::optional<HeldCertificate> describeHeld(const std::string& der) {
  // Only certificates whose role is "EE" are kept, and one with either validity bound unreadable
  // is dropped rather than reported with an invented date.
  X509Ptr cert = certificateFromDer(der);
  if (!cert || certRole(cert.get()) != "EE") return std::nullopt;
  const std::optional<TimePoint> notBefore = timePointOf(X509_get0_notBefore(cert.get()));
  const std::optional<TimePoint> notAfter = timePointOf(X509_get0_notAfter(cert.get()));
  if (!notBefore || !notAfter) return std::nullopt;
  HeldCertificate held;
  held.subject = x500NameText(X509_get_subject_name(cert.get()));
  held.name = simpleDisplayName(cert.get());
  held.serial = serialText(cert.get());
  held.notBefore = *notBefore;
  held.notAfter = *notAfter;
  return held;
}

// With 2.5 days left (216000 seconds) the result is 2, and with 86399 seconds it is 0.
int64_t wholeDaysLeft(TimePoint now, TimePoint notAfter) {
  const auto left = std::chrono::duration_cast<std::chrono::seconds>(notAfter - now).count();
  constexpr int64_t kDay = 24 * 60 * 60;
  // Rounded toward minus infinity, so a certificate that expired an hour ago has -1.
  return left >= 0 ? left / kDay : -((-left + kDay - 1) / kDay);
}

}  // namespace

// Only the exact state counts: an expired certificate that has been replaced is kReplaced, so it
// does not make this true.
bool CertCheckResult::anyExpired() const {
  return std::any_of(certificates.begin(), certificates.end(),
                     [](const HeldCertificate& c) { return c.state == HeldCertState::kExpired; });
}

bool CertCheckResult::anyDue() const {
  return std::any_of(certificates.begin(), certificates.end(),
                     [](const HeldCertificate& c) { return c.state == HeldCertState::kDue; });
}

int reminderThresholdDays(platform::Registry& registry) {
  const std::optional<platform::RegistryValue> value = registry.queryValue(
      platform::RegistryRoot::kCurrentUser, kReminderRegistryKey, kReminderDaysValue);
  if (!value) return kDefaultReminderDays;
  // A DWORD is taken as is when it is at most 3650, so 0 is accepted, and then no unexpired
  // certificate is ever due.
  if (value->type == platform::RegistryValueType::kDword) {
    return value->dword <= kMaxReminderDays ? static_cast<int>(value->dword) : kDefaultReminderDays;
  }
  // A string counts only when it is one to four digits, so std::stoi cannot overflow and signs or
  // spaces are refused; "0090" gives 90, and "5000" fails the bound and gives the default.
  if (value->type == platform::RegistryValueType::kString && !value->text.empty() &&
      value->text.size() <= 4 && std::all_of(value->text.begin(), value->text.end(), [](char c) {
        return c >= '0' && c <= '9';
      })) {
    const int days = std::stoi(value->text);
    if (days <= kMaxReminderDays) return days;
  }
  return kDefaultReminderDays;
}

CertCheckResult checkHeldCertificates(platform::Services& services, int thresholdDays) {
  CertCheckResult result;
  result.thresholdDays = thresholdDays;
  result.checkedAt = services.clock.now();

  // By thumbprint, so a certificate in the store and in a PFX is reported once.
  std::map<std::string, HeldCertificate> held;
  if (std::unique_ptr<platform::CertStore> my = services.certStores.openSystemStore("MY")) {
    for (const platform::StoredCert& stored : my->certificates()) {
      std::optional<HeldCertificate> entry = describeHeld(stored.der);
      if (!entry) continue;
      // emplace keeps the first entry for a thumbprint, and later sources only add their flag or
      // path to it.
      auto [it, added] = held.emplace(platform::sha1Thumbprint(stored.der), std::move(*entry));
      it->second.inMyStore = true;
    }
  }
  for (const HeldPfxCopy& copy : heldPfxCopies(services.environment.stateRoot())) {
    std::optional<HeldCertificate> entry = describeHeld(copy.certDer);
    if (!entry) continue;
    auto [it, added] = held.emplace(platform::sha1Thumbprint(copy.certDer), std::move(*entry));
    it->second.pfxPaths.push_back(copy.pfxPath);
  }

  // The latest notBefore of each subject: an older certificate of the same subject has
  // been renewed, and its end is no reason to renew again.
  std::map<std::string, TimePoint> latestStart;
  for (const auto& [thumbprint, cert] : held) {
    auto [it, added] = latestStart.emplace(cert.subject, cert.notBefore);
    if (!added && cert.notBefore > it->second) it->second = cert.notBefore;
  }

  for (auto& [thumbprint, cert] : held) {
    cert.daysLeft = wholeDaysLeft(result.checkedAt, cert.notAfter);
    // The order of the tests matters: a replaced certificate is kReplaced even when it has
    // expired, so it is never counted as expired or due.
    if (cert.notBefore < latestStart[cert.subject]) {
      cert.state = HeldCertState::kReplaced;
    } else if (cert.notAfter <= result.checkedAt) {
      cert.state = HeldCertState::kExpired;
    } else if (cert.daysLeft < thresholdDays) {
      cert.state = HeldCertState::kDue;
    } else {
      cert.state = HeldCertState::kValid;
    }
    result.certificates.push_back(std::move(cert));
  }
  // std::sort is not stable, so entries with the same notAfter and the same subject may come out
  // in either order.
  std::sort(result.certificates.begin(), result.certificates.end(),
            [](const HeldCertificate& a, const HeldCertificate& b) {
              if (a.notAfter != b.notAfter) return a.notAfter < b.notAfter;
              return a.subject < b.subject;
            });
  return result;
}

const char* heldCertStateName(HeldCertState state) {
  switch (state) {
    case HeldCertState::kValid:
      return "valid";
    case HeldCertState::kDue:
      return "due";
    case HeldCertState::kExpired:
      return "expired";
    case HeldCertState::kReplaced:
      return "replaced";
  }
  // Reached only for a value outside the four enumerators.
  return "valid";
}

}  // namespace valo
