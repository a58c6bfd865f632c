#include "app/cli/exit_status.h"

#include <algorithm>
#include <array>

#include "core/result_codes.h"

namespace valo::cli {
namespace {

// The operations' own codes for a post that failed, whatever the transport said.
constexpr std::array<int, 7> kUnreachableCodes = {code::kHttpConnectFailed,
                                                  53701,
                                                  code::kFileDownloadFailed,
                                                  code::kActivationReportFailed,
                                                  55101,
                                                  55201,
                                                  55301};

// The user pressed Cancel, closed a dialog or declined an agreement.
constexpr std::array<int, 6> kCancelledCodes = {
    code::kUserCancelled, 54801, 55601, 55701, 59101, 59201};

bool contains(const auto& codes, int value) {
  return std::find(codes.begin(), codes.end(), value) != codes.end();
}

// Key pairs, PKCS#12 and PKCS#8 work, certificate stores, PFX files, import and backup, a
// certificate this computer does not hold: the failures of this computer rather than of
// the gateway.
bool isLocalCode(int value) {
  return (value >= 52000 && value < 53400) || (value >= 54500 && value < 54700) ||
         value == code::kNoCertInfoFound;
}

}  // namespace

bool isUnreachableCode(int value) { return contains(kUnreachableCodes, value); }

int exitStatusForCode(int value) {
  if (value == code::kSuccess) return kExitRan;
  if (isUnreachableCode(value)) return kExitUnreachable;
  if (contains(kCancelledCodes, value)) return kExitCancelled;
  if (isLocalCode(value)) return kExitFailed;
  return kExitRefused;
}

}  // namespace valo::cli
