/*
 * Makes the expiry-reminder offer at most once and remembers the answer under kReminderRegistryKey
 * in two DWORD values: one marks the offer answered, one the choice. offerReminderOnce asks,
 * records and then enables through the command-line tool. isSuccessfulIssue tells the caller when
 * a bridge reply makes the offer due.
 */
#include "app/reminder_offer.h"

#include <unistd.h>

#include <chrono>

#include "app/script_bridge.h"
#include "ops/cert_check.h"

namespace valo {
namespace {

constexpr char kOfferAnsweredValue[] = "RenewalReminderOffered";
constexpr char kReminderWantedValue[] = "RenewalReminderWanted";

// systemctl can take a while on a loaded machine; the window waits no longer than this.
constexpr std::chrono::seconds kEnableTimeLimit{20};

// The valo-cli in the running program's folder when it is executable, e.g. /opt/valo/valo gives
// /opt/valo/valo-cli; otherwise the bare name.
std::string valoCliPath(platform::Shell& shell) {
  const std::string self = shell.executablePath();
  const size_t slash = self.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = self.substr(0, slash + 1) + "valo-cli";
    if (::access(beside.c_str(), X_OK) == 0) return beside;
  }
  return "valo-cli";
}

}  // namespace

bool isSuccessfulIssue(std::string_view method, std::string_view replyText) {
  // The page may spell a method name in any case; the bridge knows its own spelling.
  const BridgeMethod* known = findBridgeMethod(method);
  // Unknown methods never count as an issue.
  if (known == nullptr) return false;
  const std::string_view name = known->name;
  // Only a literal "{'errCode':'0'" prefix counts; "{'errCode':'01'" does not match.
  return (name == "crtNewCert" || name == "replaceCert") && replyText.starts_with("{'errCode':'0'");
}

bool reminderOfferPending(platform::Registry& registry) {
  const std::optional<platform::RegistryValue> answered = registry.queryValue(
      platform::RegistryRoot::kCurrentUser, kReminderRegistryKey, kOfferAnsweredValue);
  // Pending when the value is missing, not a DWORD, or zero.
  return !answered || answered->type != platform::RegistryValueType::kDword || answered->dword == 0;
}

void recordReminderAnswer(platform::Registry& registry, bool wanted) {
  registry.setValues(platform::RegistryRoot::kCurrentUser, kReminderRegistryKey,
                     {{kOfferAnsweredValue, platform::RegistryValue::Dword(1)},
                      {kReminderWantedValue, platform::RegistryValue::Dword(wanted ? 1 : 0)}});
}

void offerReminderOnce(platform::Ui& ui, platform::Registry& registry, platform::Shell& shell) {
  if (!reminderOfferPending(registry)) return;
  const bool wanted =
      ui.messageBox(std::string(kReminderOfferQuestion) + "\n\n" + kReminderOfferDetail,
                    platform::MessageButtons::kOkCancel,
                    std::string()) == platform::MessageResult::kOk;
  // Recorded before enabling, so a failed enable does not bring the offer back.
  recordReminderAnswer(registry, wanted);
  if (!wanted) return;
  ui.messageBox(enableReminder(shell) ? kReminderEnabledText : kReminderNotEnabledText);
}

bool enableReminder(platform::Shell& shell) {
  const std::optional<std::string> line = shell.runForFirstLine(
      valoCliPath(shell), {"reminder", "enable"},
      std::chrono::duration_cast<std::chrono::milliseconds>(kEnableTimeLimit));
  // Enabled only when a first output line came back; the 20-second limit goes in as 20000 ms.
  return line.has_value();
}

}  // namespace valo
