/*
 * Turns the bridge's reply text into a map of field names to values, undoing the escapes the
 * bridge writes. parseReplyFields walks the text with one position, alternating key, colon and
 * value through readLiteral, and rejects other syntax, whitespace between tokens and any trailing
 * characters.
 */
#include "app/cli/reply_fields.h"

#include <cstdint>

namespace valo::cli {
namespace {

// -1 marks a non-hex character, which makes readLiteral reject the escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendUtf8(uint32_t point, std::string& out) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | (point >> 6));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (point >> 12));
    out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// Reads a single-quoted literal starting at text[pos]; moves pos past it.
std::optional<std::string> readLiteral(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '\'') return std::nullopt;
  std::string value;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '\'') {
      ++pos;
      return value;
    }
    if (c != '\\') {
      value += c;
      continue;
    }
    // A backslash as the last character leaves the literal unclosed.
    if (++pos >= text.size()) return std::nullopt;
    const char escaped = text[pos];
    switch (escaped) {
      case 'n':
        value += '\n';
        break;
      case 'r':
        value += '\r';
        break;
      case 't':
        value += '\t';
        break;
      case 'x':
      case 'u': {
        const size_t digits = escaped == 'x' ? 2 : 4;
        // pos is still on the x or u, so this fails unless every digit is present.
        if (pos + digits >= text.size()) return std::nullopt;
        uint32_t point = 0;
        for (size_t i = 1; i <= digits; ++i) {
          const int digit = hexValue(text[pos + i]);
          if (digit < 0) return std::nullopt;
          point = point * 16 + static_cast<uint32_t>(digit);
        }
        pos += digits;
        // \xHH stands for one byte of the value as the bridge wrote it.
        if (escaped == 'x') {
          value += static_cast<char>(point);
        } else {
          appendUtf8(point, value);
        }
        break;
      }
      default:
        value += escaped;
        break;
    }
  }
  // Reached when the closing quote never comes.
  return std::nullopt;
}

}  // namespace

std::optional<ReplyFields> parseReplyFields(std::string_view text) {
  size_t pos = 0;
  if (text.empty() || text[pos++] != '{') return std::nullopt;
  ReplyFields fields;
  if (pos < text.size() && text[pos] == '}')
    return pos + 1 == text.size() ? std::optional(fields) : std::nullopt;
  while (true) {
    std::optional<std::string> key = readLiteral(text, pos);
    if (!key || pos >= text.size() || text[pos++] != ':') return std::nullopt;
    std::optional<std::string> value = readLiteral(text, pos);
    if (!value || pos >= text.size()) return std::nullopt;
    // A repeated key keeps its last value.
    fields[*key] = std::move(*value);
    const char next = text[pos++];
    if (next == '}') return pos == text.size() ? std::optional(fields) : std::nullopt;
    if (next != ',') return std::nullopt;
  }
}

std::string fieldOf(const ReplyFields& fields, const std::string& key) {
  const auto found = fields.find(key);
  return found == fields.end() ? std::string() : found->second;
}

}  // namespace valo::cli
