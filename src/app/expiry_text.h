#ifndef VALO_APP_EXPIRY_TEXT_H_
#define VALO_APP_EXPIRY_TEXT_H_

#include <string>
#include <vector>

#include "ops/cert_check.h"

namespace valo {

// What the user is told about held certificates that are due or have expired, on the
// desktop notice and above the window's page: one line each, in the order of the check
// ("A123456789-00 的憑證將於 2030/06/11 到期 (剩 10 天)"). Dates are local.
std::vector<std::string> expiryLines(const CertCheckResult& result);

inline constexpr char kExpiredTitle[] = "憑證已到期";
inline constexpr char kDueTitle[] = "憑證即將到期";
inline constexpr char kRenewHint[] = "請開啟 VALO 辦理憑證展期或申請。";
inline constexpr char kOpenWindowLabel[] = "開啟 VALO";

}  // namespace valo

#endif  // VALO_APP_EXPIRY_TEXT_H_
