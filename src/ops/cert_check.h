#ifndef VALO_OPS_CERT_CHECK_H_
#define VALO_OPS_CERT_CHECK_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/services.h"

namespace valo {

// The expiry check of the certificates this user holds, made without the network and
// without any password: the end-entity certificates of the own store `MY` and the public
// copies of the PFX files the program wrote or opened (pki/held_pfx_copies.h).

// Where the threshold lives, so the window and the daily reminder agree.
inline constexpr char kReminderRegistryKey[] = "Software\\NOSK\\VALO";
inline constexpr char kReminderDaysValue[] = "RenewalReminderDays";
inline constexpr int kDefaultReminderDays = 30;

enum class HeldCertState {
  kValid,     // more days left than the threshold
  kDue,       // fewer days left than the threshold
  kExpired,   // its notAfter has passed
  kReplaced,  // a certificate of the same subject with a later notBefore is held too
};

struct HeldCertificate {
  std::string subject;  // X.500 text
  std::string name;     // the simple display name
  std::string serial;   // hexadecimal, as the certificate information shows it
  std::chrono::system_clock::time_point notBefore;
  std::chrono::system_clock::time_point notAfter;
  // Whole days until notAfter, rounded down; negative once it has passed.
  int64_t daysLeft = 0;
  HeldCertState state = HeldCertState::kValid;
  bool inMyStore = false;
  std::vector<std::string> pfxPaths;  // absolute paths of the PFX files holding it
};

struct CertCheckResult {
  int thresholdDays = kDefaultReminderDays;
  std::chrono::system_clock::time_point checkedAt;
  // One entry per certificate (the same certificate in the store and in PFX files is
  // one), ordered by notAfter, then subject.
  std::vector<HeldCertificate> certificates;

  bool anyExpired() const;
  bool anyDue() const;
};

// The threshold under the program's registry key (HKEY_CURRENT_USER), or the default
// when it is absent or not a number of days from 0 to 3650.
int reminderThresholdDays(platform::Registry& registry);

// Checks every held certificate against `services.clock` with `thresholdDays`. A
// certificate is due when fewer than `thresholdDays` whole days are left. Copies of PFX
// files that are gone or replaced are dropped on the way.
CertCheckResult checkHeldCertificates(platform::Services& services, int thresholdDays);

// "valid", "due", "expired", "replaced".
const char* heldCertStateName(HeldCertState state);

}  // namespace valo

#endif  // VALO_OPS_CERT_CHECK_H_
