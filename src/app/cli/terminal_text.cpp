#include "app/cli/terminal_text.h"

#include <cstdio>

namespace valo::cli {
namespace {

std::string hexEscape(unsigned value, bool wide) {
  char text[8];
  std::snprintf(text, sizeof text, wide ? "\\u%04x" : "\\x%02x", value);
  return text;
}

}  // namespace

std::string terminalSafe(std::string_view text, bool keepLineBreaks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c == '\n' || c == '\t') && keepLineBreaks) {
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7f) {
      out += hexEscape(c, false);
    } else if (c == 0xc2 && i + 1 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // U+0080..U+009F: terminals that take 8-bit controls read U+009B as ESC [.
      out += hexEscape(static_cast<unsigned char>(text[++i]), true);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace valo::cli
