#include "pki/name_text.h"

#include <vector>

#include "core/text_util.h"

namespace valo {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isKeyChar(char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; }

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

// Tables over the positions 0..size of a text (size meaning "none"), filled from the end
// so each lookup is constant time.
class TextIndex {
 public:
  explicit TextIndex(std::string_view text)
      : text_(text),
        nonBlank_(text.size() + 1),
        lineBreak_(text.size() + 1),
        keyRunEnd_(text.size() + 1),
        letterRunEnd_(text.size() + 1),
        comma_(text.size() + 1) {
    const size_t n = text.size();
    nonBlank_[n] = lineBreak_[n] = keyRunEnd_[n] = letterRunEnd_[n] = comma_[n] = n;
    for (size_t i = n; i-- > 0;) {
      const char c = text[i];
      nonBlank_[i] = isWhiteSpaceChar(c) ? nonBlank_[i + 1] : i;
      lineBreak_[i] = isLineBreak(c) ? i : lineBreak_[i + 1];
      keyRunEnd_[i] = isKeyChar(c) ? keyRunEnd_[i + 1] : i;
      letterRunEnd_[i] = isLetter(c) ? letterRunEnd_[i + 1] : i;
      comma_[i] = c == ',' ? i : comma_[i + 1];
    }
  }

  size_t size() const { return text_.size(); }
  bool at(size_t i, char c) const { return i < text_.size() && text_[i] == c; }
  bool startsWith(size_t i, std::string_view word) const {
    return i <= text_.size() && text_.substr(i, word.size()) == word;
  }
  // The first position at or after `i` that is not white space.
  size_t nonBlank(size_t i) const { return nonBlank_[i]; }
  size_t lineBreak(size_t i) const { return lineBreak_[i]; }
  size_t keyRunEnd(size_t i) const { return keyRunEnd_[i]; }
  size_t letterRunEnd(size_t i) const { return letterRunEnd_[i]; }
  // The first "," at or after `i`.
  size_t comma(size_t i) const { return comma_[i]; }

 private:
  std::string_view text_;
  std::vector<size_t> nonBlank_;
  std::vector<size_t> lineBreak_;
  std::vector<size_t> keyRunEnd_;
  std::vector<size_t> letterRunEnd_;
  std::vector<size_t> comma_;
};

// For each position, the first position at or after it where the tail
// "(\s*,\s*[a-zA-Z0-9_]+\s*=\s*.*)*$" matches the rest of the text.
std::vector<size_t> tailStarts(const TextIndex& index) {
  const size_t n = index.size();
  std::vector<size_t> next(n + 1);
  next[n] = n;  // the empty rest always matches
  for (size_t i = n; i-- > 0;) {
    bool matches = false;
    const size_t comma = index.nonBlank(i);
    if (index.at(comma, ',')) {
      const size_t key = index.nonBlank(comma + 1);
      const size_t keyEnd = index.keyRunEnd(key);
      const size_t equals = index.nonBlank(keyEnd);
      if (keyEnd > key && index.at(equals, '=')) {
        // "\s*.*" reaches any position up to the first line break after the blanks; the
        // next repetition (or the end) must start at one of them.
        const size_t reach = index.lineBreak(index.nonBlank(equals + 1));
        matches = next[equals + 1] <= reach;
      }
    }
    next[i] = matches ? i : next[i + 1];
  }
  return next;
}

// Whether the pattern "(\s*[a-zA-Z]+\s*=\s*[^,]+" matches from `start` up to the next ","
// (or the end): an element name, "=", and at least one character of value.
bool elementShape(const TextIndex& index, size_t start) {
  const size_t name = index.nonBlank(start);
  const size_t nameEnd = index.letterRunEnd(name);
  if (nameEnd == name) return false;
  const size_t equals = index.nonBlank(nameEnd);
  return index.at(equals, '=') && equals + 1 < index.comma(start);
}

// Where "\s*KEY\s*=\s*[^,]+" matches from `start` within its element: the position of
// the "=", else nullopt.
std::optional<size_t> keyedElement(const TextIndex& index, size_t start, std::string_view key) {
  const size_t name = index.nonBlank(start);
  if (!index.startsWith(name, key)) return std::nullopt;
  const size_t equals = index.nonBlank(name + key.size());
  if (!index.at(equals, '=') || equals + 1 >= index.comma(start)) return std::nullopt;
  return equals;
}

}  // namespace

std::optional<std::string> lastKeyValue(std::string_view text, std::string_view key) {
  // The tables cost a few words per character: not made for a key that is not there.
  if (key.empty() || text.find(key) == std::string_view::npos) return std::nullopt;
  const TextIndex index(text);
  const std::vector<size_t> tail = tailStarts(index);
  const size_t n = text.size();
  // "^.*\s*" covers the text before the key: no line break outside its trailing blanks.
  const size_t firstBreak = index.lineBreak(0);
  for (size_t at = text.rfind(key); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : text.rfind(key, at - 1)) {
    if (at > firstBreak && index.nonBlank(firstBreak) < at) continue;
    const size_t equals = index.nonBlank(at + key.size());
    if (!index.at(equals, '=')) continue;
    const size_t valueStart = index.nonBlank(equals + 1);
    const size_t start = index.at(valueStart, '"') ? valueStart + 1 : valueStart;
    const size_t nextEquals = text.find('=', start);
    const size_t limit = nextEquals == std::string_view::npos ? n : nextEquals;
    // "([^=]*)" is greedy: the longest value after which an optional quote and the tail
    // match the rest.
    for (size_t end = limit + 1; end-- > start;) {
      if (tail[end] == end || (index.at(end, '"') && tail[end + 1] == end + 1)) {
        return std::string(text.substr(start, end - start));
      }
    }
  }
  return std::nullopt;
}

std::string trimBlanksAndQuotes(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  auto trimmed = [](char c) { return isWhiteSpaceChar(c) || c == '"'; };
  while (begin < end && trimmed(text[begin])) ++begin;
  while (end > begin && trimmed(text[end - 1])) --end;
  return std::string(text.substr(begin, end - begin));
}

std::string replaceFirstElement(std::string_view text, std::string_view key) {
  if (key.empty() || text.find(key) == std::string_view::npos) return std::string(text);
  const TextIndex index(text);
  const size_t n = text.size();
  // For each element start (0 and after each ","), the element where the keyed group
  // matches when the leading repetition starts there: the repetition takes as many
  // well-shaped elements as it can, and the deepest keyed element within its reach wins.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> keyedFrom(n + 1, kNone);
  auto keyedAt = [&](size_t start) {
    const size_t comma = index.comma(start);
    if (comma < n && elementShape(index, start) && keyedFrom[comma + 1] != kNone) {
      return keyedFrom[comma + 1];
    }
    return keyedElement(index, start, key) ? start : kNone;
  };
  for (size_t i = n; i-- > 0;) {
    if (i == 0 || text[i - 1] == ',') keyedFrom[i] = keyedAt(i);
  }
  // The search takes the leftmost starting position that leads to a match; a start inside
  // an element reads that element from there.
  for (size_t start = 0; start < n; ++start) {
    const size_t keyed = (start == 0 || text[start - 1] == ',') ? keyedFrom[start] : keyedAt(start);
    if (keyed == kNone) continue;
    const size_t equals = *keyedElement(index, keyed, key);
    const size_t valueEnd = index.comma(keyed);
    size_t valueStart = index.nonBlank(equals + 1);
    if (valueStart >= valueEnd) valueStart = valueEnd - 1;  // "\s*" gives back one blank
    // The trailing repetition takes every following well-shaped element.
    size_t matchEnd = valueEnd;
    while (matchEnd < n && elementShape(index, matchEnd + 1)) matchEnd = index.comma(matchEnd + 1);
    std::string result(text.substr(0, start));
    result.append(text.substr(valueStart, valueEnd - valueStart));
    result.append(text.substr(matchEnd));
    return result;
  }
  return std::string(text);
}

std::string replaceKeyAssignments(std::string_view text, std::string_view key, bool afterComma,
                                  std::string_view replacement) {
  auto skipBlanks = [&text](size_t i) {
    while (i < text.size() && isWhiteSpaceChar(text[i])) ++i;
    return i;
  };
  // The end of a match whose first non-blank character is at `at`, or 0 for none.
  auto matchEnd = [&](size_t at) -> size_t {
    if (afterComma) {
      if (text[at] != ',') return 0;
      at = skipBlanks(at + 1);
    }
    if (text.substr(at, key.size()) != key) return 0;
    const size_t equals = skipBlanks(at + key.size());
    if (equals >= text.size() || text[equals] != '=') return 0;
    return skipBlanks(equals + 1);
  };
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t at = skipBlanks(i);
    if (at == text.size()) break;
    const size_t end = key.empty() ? 0 : matchEnd(at);
    if (end != 0) {
      result.append(replacement);
      i = end;
      continue;
    }
    // No match starts in the blanks before `at` nor at `at` itself.
    result.append(text.substr(i, at + 1 - i));
    i = at + 1;
  }
  result.append(text.substr(i));
  return result;
}

}  // namespace valo
