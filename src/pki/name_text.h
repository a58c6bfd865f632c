#ifndef VALO_PKI_NAME_TEXT_H_
#define VALO_PKI_NAME_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace valo {

// Readers of "KEY=value, KEY=value" texts: distinguished names, search criteria and the
// issuer texts the gateway sends. They come from outside the program and may be megabytes
// long, so they are read by plain scanning in time linear in the text, never by a
// backtracking pattern matcher. Each reader documents the pattern whose result it gives;
// "\s" there is isWhiteSpaceChar, "." any character but "\n" and "\r".

// The value of `key` (letters, digits, "_") with a whole-text match of
//   ^.*\s*KEY\s*=\s*"?([^=]*)"?(\s*,\s*([a-zA-Z0-9_]+)\s*=\s*.*)*$
// as group 1, unchanged; nullopt when the text does not match. The last occurrence of the
// key that leads to a match wins, and the value ends at the "," that introduces the next
// key.
std::optional<std::string> lastKeyValue(std::string_view text, std::string_view key);

// The text without leading and trailing white space and double quotes.
std::string trimBlanksAndQuotes(std::string_view text);

// The first match of
//   (\s*[a-zA-Z]+\s*=\s*[^,]+\s*,\s*)*(\s*KEY\s*=\s*([^,]+))(\s*,\s*[a-zA-Z]+\s*=\s*[^,]+)*
// replaced by its group 3, the text around it kept; the text unchanged when nothing
// matches. For a well-formed name this is the value of its element `key` (letters only).
std::string replaceFirstElement(std::string_view text, std::string_view key);

// Every match of "\s*KEY\s*=\s*" (or of "\s*,\s*KEY\s*=\s*" when `afterComma`) replaced by
// `replacement`, from left to right.
std::string replaceKeyAssignments(std::string_view text, std::string_view key, bool afterComma,
                                  std::string_view replacement);

}  // namespace valo

#endif  // VALO_PKI_NAME_TEXT_H_
