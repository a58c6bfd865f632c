/*
 * Reads the PFX password rules from configuration and checks a password against them. Length is
 * counted in UTF-16 units. The classes are ASCII digits, upper-case letters, lower-case letters
 * and any other character. Each check returns the refusal text of the first rule broken, for the
 * dialogs to show.
 */
#include "pki/pfx_password_policy.h"

#include <algorithm>

#include "core/text_util.h"

namespace valo {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool isLower(char c) { return c >= 'a' && c <= 'z'; }

bool containsAny(const std::string& text, bool (*test)(char)) {
  return std::any_of(text.begin(), text.end(), test);
}

}  // namespace

PfxPasswordPolicy PfxPasswordPolicy::fromConfig(SysConfig& config) {
  PfxPasswordPolicy policy;
  policy.prompt = config.get("pfx.pwd.prompt");
  policy.minLength = leadingDigitsToInt(config.get("pfx.pwd.minLen"));
  policy.maxLength = leadingDigitsToInt(config.get("pfx.pwd.maxLen"));
  policy.digit = config.get("pfx.pwd.digit") == "Y";
  policy.upperCase = config.get("pfx.pwd.UCAlph") == "Y";
  policy.lowerCase = config.get("pfx.pwd.LCAlph") == "Y";
  policy.special = config.get("pfx.pwd.punctuation") == "Y";
  return policy;
}

std::optional<std::string> PfxPasswordPolicy::lengthRefusal(const std::string& password) const {
  const int length = utf16Length(password);
  // The minimum is checked before the maximum; when minLength exceeds maxLength, every password is
  // refused by one of the two.
  if (minLength > 0 && length < minLength) return "密碼長度不足\n";
  if (maxLength > 0 && length > maxLength) return "密碼長度超過限制\n";
  return std::nullopt;
}

std::optional<std::string> PfxPasswordPolicy::classRefusal(const std::string& password) const {
  if (digit && !containsAny(password, isDigit)) return "憑證檔密碼必需包含數字\n";
  if (upperCase && !containsAny(password, isUpper)) return "憑證檔密碼必需包含大寫英文字母\n";
  if (lowerCase && !containsAny(password, isLower)) return "憑證檔密碼必需包含小寫英文字母\n";
  // Every byte of a non-ASCII character is outside the ASCII letters and digits.
  if (special &&
      !containsAny(password, [](char c) { return !isDigit(c) && !isUpper(c) && !isLower(c); })) {
    return "憑證檔密碼必需包含特殊符號\n";
  }
  return std::nullopt;
}

int utf16Length(const std::string& utf8) {
  int units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) == 0x80) continue;        // a continuation byte
    // Example: "a€😀" counts 1 for 'a', 1 for the three-byte "€" and 2 for the four-byte emoji,
    // giving 4. Lead bytes from 0xF8 up count as one unit.
    units += c >= 0xF0 && c < 0xF8 ? 2 : 1;  // four-byte sequences are surrogate pairs
  }
  return units;
}

}  // namespace valo
