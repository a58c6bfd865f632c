#include "core/last_error.h"

#include <openssl/err.h>
#include <string.h>

#include <cerrno>

namespace valo {
namespace {

std::string withoutLineBreaks(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

std::string reasonText(const char* reason, int number) {
  if (reason == nullptr || reason[0] == '\0') {
    return "錯誤代碼:" + std::to_string(number);
  }
  return withoutLineBreaks(std::string(reason) + "-" + std::to_string(number));
}

}  // namespace

std::string systemErrorText(int errorNumber) {
  if (errorNumber == 0) return std::string();
  // strerrordesc_np, unlike strerror, tells a number the system has no text for (null)
  // and does not depend on the locale or share a buffer between threads.
  return reasonText(::strerrordesc_np(errorNumber), errorNumber);
}

std::string openSslErrorText(unsigned long error) {
  if (error == 0) return std::string();
  const int reason = ERR_GET_REASON(error);
  if (ERR_SYSTEM_ERROR(error)) return systemErrorText(reason);
  return reasonText(ERR_reason_error_string(error), reason);
}

std::string lastErrorText() {
  const int systemError = errno;
  const unsigned long error = ERR_peek_last_error();
  ERR_clear_error();
  if (error != 0) return openSslErrorText(error);
  return systemErrorText(systemError);
}

std::string withLastError(const std::string& text) { return text + "[" + lastErrorText() + "]"; }

}  // namespace valo
