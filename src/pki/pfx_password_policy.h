#ifndef VALO_PKI_PFX_PASSWORD_POLICY_H_
#define VALO_PKI_PFX_PASSWORD_POLICY_H_

#include <optional>
#include <string>

#include "session/sys_config.h"

namespace valo {

// The rules a PFX password must follow, as the gateway configures them (`pfx.pwd.*`).
struct PfxPasswordPolicy {
  std::string prompt;  // the rule line shown to the user
  int minLength = 0;   // 0 or less: no minimum
  int maxLength = 0;   // 0 or less: no maximum
  bool digit = false;
  bool upperCase = false;
  bool lowerCase = false;
  bool special = false;  // anything but an ASCII digit or letter

  // Read afresh each time a dialog is prepared: lengths with leading-digits semantics, a
  // class required only by the value "Y" exactly.
  static PfxPasswordPolicy fromConfig(SysConfig& config);

  // The length checks: "密碼長度不足\n" or "密碼長度超過限制\n", nullopt when the
  // length fits. Lengths count the characters as the user typed them (UTF-16 units).
  std::optional<std::string> lengthRefusal(const std::string& password) const;
  // The class checks in the order digit, upper case, lower case, special: the message
  // of the first class missing, nullopt when none is. Any non-ASCII character counts as
  // special.
  std::optional<std::string> classRefusal(const std::string& password) const;
};

// The number of UTF-16 units of a UTF-8 text (an invalid byte counts as one).
int utf16Length(const std::string& utf8);

}  // namespace valo

#endif  // VALO_PKI_PFX_PASSWORD_POLICY_H_
