/*
 * Checks how error codes become text: a system errno reads as the system's message with the code
 * after a dash, and an OpenSSL code reads as its reason text with the reason number. A code with
 * no text in either place reads as a fixed label followed by the number. It also checks that the
 * last-error helper takes the newest entry of the library's error queue, empties that queue, and
 * falls back to errno only when the queue was empty.
 */
#include "core/last_error.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>

#include <cerrno>
#include <string>

namespace valo {
namespace {

class LastErrorTest : public ::testing::Test {
 protected:
  // Clearing both before and after each test keeps a queued OpenSSL error or a stale errno from
  // leaking into another test's expected text.
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    ERR_clear_error();
    errno = 0;
  }
};

TEST_F(LastErrorTest, SystemAndLibraryReasonsInTheirForms) {
  const std::string macFailure =
      "mac verify failure-" + std::to_string(PKCS12_R_MAC_VERIFY_FAILURE);
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {systemErrorText(0), ""},
      {systemErrorText(ENOENT), "No such file or directory-2"},
      {systemErrorText(EACCES), "Permission denied-13"},
      {systemErrorText(99999), "錯誤代碼:99999"},
      {openSslErrorText(0), ""},
      {openSslErrorText(ERR_PACK(ERR_LIB_PKCS12, 0, PKCS12_R_MAC_VERIFY_FAILURE)), macFailure},
      // A reason the library has no text for; a wrapped system error reads as the system's.
      {openSslErrorText(ERR_PACK(ERR_LIB_USER, 0, 4095)), "錯誤代碼:4095"},
      {openSslErrorText(ERR_SYSTEM_FLAG | ENOENT), "No such file or directory-2"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST_F(LastErrorTest, TheLibraryQueueComesFirstAndIsEmptiedThenErrno) {
  EXPECT_EQ(lastErrorText(), "");
  clear();
  EXPECT_EQ(withLastError("讀取憑證失敗"), "讀取憑證失敗[]");

  errno = EACCES;
  ERR_raise(ERR_LIB_PKCS12, PKCS12_R_PARSE_ERROR);
  ERR_raise(ERR_LIB_PKCS12, PKCS12_R_MAC_VERIFY_FAILURE);
  // Two errors are queued and errno is set, yet only the newest queued reason appears; errno is
  // ignored while the queue holds anything.
  EXPECT_EQ(withLastError("讀取憑證失敗"),
            "讀取憑證失敗[mac verify failure-" + std::to_string(PKCS12_R_MAC_VERIFY_FAILURE) + "]");
  EXPECT_EQ(ERR_peek_error(), 0u);

  errno = EACCES;
  // The queue was emptied by the previous call, so this time errno supplies the reason.
  EXPECT_EQ(withLastError("讀取憑證失敗"), "讀取憑證失敗[Permission denied-13]");
}

}  // namespace
}  // namespace valo
