#ifndef VALO_APP_REMINDER_OFFER_H_
#define VALO_APP_REMINDER_OFFER_H_

#include <string>
#include <string_view>

#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/ui.h"

namespace valo {

// The window's offer of the daily expiry reminder: made once, after the first successful
// application or renewal, and the answer remembered under the program's registry key, so
// it is never asked again.

inline constexpr char kReminderOfferQuestion[] = "要在憑證到期前提醒您嗎？";
inline constexpr char kReminderOfferDetail[] =
    "每天檢查一次您持有的憑證，在即將到期時以桌面通知提醒您辦理展期。"
    "之後可用 valo-cli reminder disable 關閉。";
inline constexpr char kReminderEnabledText[] = "已開啟憑證到期提醒。";
inline constexpr char kReminderNotEnabledText[] =
    "無法開啟憑證到期提醒：此電腦沒有執行中的 systemd 使用者服務 (可稍後以 valo-cli reminder "
    "enable 再試)。";

// Whether a bridge call's reply ends an application or renewal that succeeded.
bool isSuccessfulIssue(std::string_view method, std::string_view replyText);

// True until an answer has been recorded.
bool reminderOfferPending(platform::Registry& registry);

// Records the answer (the offer is not made again).
void recordReminderAnswer(platform::Registry& registry, bool wanted);

// Makes the offer when it is pending: OK turns the reminder on and says whether that
// worked, Cancel declines; either answer is remembered.
void offerReminderOnce(platform::Ui& ui, platform::Registry& registry, platform::Shell& shell);

// Turns the reminder on through `valo-cli reminder enable` (the valo-cli beside the
// running program, else the one on PATH); true when it said it did.
bool enableReminder(platform::Shell& shell);

}  // namespace valo

#endif  // VALO_APP_REMINDER_OFFER_H_
