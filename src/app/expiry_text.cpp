/*
 * Builds one notice line for each expired or due certificate, with its end date in local time and,
 * for due ones, the days left; other states give no line.
 */
#include "app/expiry_text.h"

#include <ctime>

namespace valo {
namespace {

std::string localDate(std::chrono::system_clock::time_point time) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm parts{};
  ::localtime_r(&seconds, &parts);
  char text[32];
  // For "%Y/%m/%d" the text is 10 characters, well within 32; strftime returns 0 when the text
  // does not fit, which gives an empty string.
  const size_t length = std::strftime(text, sizeof(text), "%Y/%m/%d", &parts);
  return std::string(text, length);
}

}  // namespace

std::vector<std::string> expiryLines(const CertCheckResult& result) {
  std::vector<std::string> lines;
  for (const HeldCertificate& cert : result.certificates) {
    if (cert.state == HeldCertState::kExpired) {
      lines.push_back(cert.name + " 的憑證已於 " + localDate(cert.notAfter) + " 到期");
    } else if (cert.state == HeldCertState::kDue) {
      lines.push_back(cert.name + " 的憑證將於 " + localDate(cert.notAfter) + " 到期 (剩 " +
                      std::to_string(cert.daysLeft) + " 天)");
    }
  }
  return lines;
}

}  // namespace valo
