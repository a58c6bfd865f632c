#ifndef VALO_CORE_LAST_ERROR_H_
#define VALO_CORE_LAST_ERROR_H_

#include <string>

namespace valo {

// The reason of a system error number: its strerror text and the number as "%s-%d",
// "錯誤代碼:%d" when the system has no text for it, "" for 0. CR and LF are removed.
std::string systemErrorText(int errorNumber);

// The reason of an OpenSSL error code (as ERR_get_error returns it): the library's reason
// text and the reason number as "%s-%d", "錯誤代碼:%d" when the library has no text for
// it, "" for 0. An error that wraps a system error number reads as systemErrorText of it.
std::string openSslErrorText(unsigned long error);

// The reason of the failure the calling thread saw last: the most recent entry of the
// OpenSSL error queue when there is one (the queue is emptied), else errno. "" when
// neither holds an error. Callers that want the reason of one step clear both
// (ERR_clear_error, errno = 0) before it.
std::string lastErrorText();

// `text` followed by "[", lastErrorText() and "]".
std::string withLastError(const std::string& text);

}  // namespace valo

#endif  // VALO_CORE_LAST_ERROR_H_
