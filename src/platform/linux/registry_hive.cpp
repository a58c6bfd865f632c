/*
 * Holds one registry root as a tree of keys, read from and written back to registry export text.
 * parse walks the text line by line and joins wrapped value lines. It creates a Key for each
 * section of this root and hands the values to addParsedValue, while lines it cannot read go to
 * the key's keptLines, the preamble or the foreign sections. serialize writes the tree back depth
 * first, with kept lines between the values where they stood. Changes to values and sub-keys go
 * through the members here, so each key's two NameIndex tables match positions in their vectors.
 */
#include "platform/linux/registry_hive.h"

#include <algorithm>
#include <cstddef>

#include "platform/linux/reg_file_syntax.h"

namespace valo::platform {
namespace {

constexpr std::string_view kFileHeader = "Windows Registry Editor Version 5.00";

// Windows allows no deeper nesting; the limit also bounds the recursion below.
constexpr size_t kMaxKeyDepth = 512;

// The lambda lets the index compare the name against the names held in subKeys. The returned
// pointer holds only until that vector changes.
RegistryHive::Key* findChild(RegistryHive::Key& key, std::string_view name) {
  const std::optional<size_t> found = key.subKeyIndex.find(
      name, [&key](size_t i) -> std::string_view { return key.subKeys[i].name; });
  return found ? &key.subKeys[*found] : nullptr;
}

std::optional<size_t> findValuePosition(const RegistryHive::Key& key, std::string_view name) {
  return key.valueIndex.find(name,
                             [&key](size_t i) -> std::string_view { return key.values[i].first; });
}

// After an erase every later position has moved.
void reindexValues(RegistryHive::Key& key) {
  // Rebuilds from scratch, in time linear in the number of values, once per erase.
  key.valueIndex.clear();
  for (size_t i = 0; i < key.values.size(); ++i) key.valueIndex.add(key.values[i].first, i);
}

void reindexSubKeys(RegistryHive::Key& key) {
  key.subKeyIndex.clear();
  for (size_t i = 0; i < key.subKeys.size(); ++i) key.subKeyIndex.add(key.subKeys[i].name, i);
}

// Declared ahead of its definition because appendKeptLine uses it.
std::string_view trimLineEnd(std::string_view line);

// A line kept as it was written. One that reads as a wrapped value (ending in a backslash)
// would take the line after it as its continuation when read back, so a blank line follows
// it: that is what it takes, and the next line stays itself.
void appendKeptLine(const std::string& line, std::string& out) {
  out += line;
  out += '\n';
  if (isContinuedValueLine(trimLineEnd(line))) out += '\n';
}

void appendLines(const std::vector<std::string>& lines, std::string& out) {
  for (const std::string& line : lines) appendKeptLine(line, out);
}

void serializeKey(const RegistryHive::Key& key, const std::string& path, bool isRoot,
                  std::string& out) {
  // The root gets a section only when it has values or kept lines. Sub-keys always get one, even
  // when empty, so an empty key survives a round trip.
  if (!isRoot || !key.values.empty() || !key.keptLines.empty()) {
    out += "[" + path + "]\n";
    auto kept = key.keptLines.begin();
    // Runs one step past the last value so that kept lines recorded after every value still come
    // out. E.g. with kept lines at 0 and 2 and two values, the order is kept, value 0, value 1,
    // kept.
    for (size_t i = 0; i <= key.values.size(); ++i) {
      for (; kept != key.keptLines.end() && kept->first <= i; ++kept) {
        appendKeptLine(kept->second, out);
      }
      if (i < key.values.size()) {
        out += formatValueLine(key.values[i].first, key.values[i].second) + "\n";
      }
    }
    out += "\n";
  }
  for (const RegistryHive::Key& child : key.subKeys) {
    // Children follow their parent's section, and each path joins the names with backslashes.
    serializeKey(child, path + "\\" + child.name, false, out);
  }
}

std::string_view trimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
    line.remove_suffix(1);
  }
  return line;
}

std::string_view trimLineStart(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  return line;
}

}  // namespace

std::optional<std::vector<std::string>> splitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  // The condition `start <= size` visits an empty path and a final piece once; empty pieces add
  // nothing.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view name = path.substr(start, end - start);
    if (!name.empty()) {
      // The check runs before each append, so at most kMaxKeyDepth names are accepted; one more
      // fails the whole path.
      if (!isStorableName(name) || names.size() == kMaxKeyDepth) return std::nullopt;
      names.emplace_back(name);
    }
    start = end + 1;
  }
  return names;
}

RegistryHive::RegistryHive(std::string rootName) : rootName_(std::move(rootName)) {
  root_.name = rootName_;
}

RegistryHive RegistryHive::parse(std::string rootName, std::string_view text) {
  RegistryHive hive(std::move(rootName));
  // Skips a leading UTF-8 byte order mark so the header line can compare equal.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // Where the lines that are not understood go outside a section this hive keeps: the
  // preamble until the first section, then the foreign sections.
  std::vector<std::string>* stray = &hive.preamble_;
  Key* current = nullptr;  // null outside a section this hive keeps
  bool headerSeen = false;
  std::string joined;  // a value line wrapped over several physical lines, joined
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t start = pos;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimLineEnd(text.substr(pos, end - pos));
    pos = end + 1;
    // A wrapped hex line is gathered into `joined`. Each further physical line loses its indent
    // and replaces the trailing backslash, until a piece no longer ends in one or the text runs
    // out.
    if (isContinuedValueLine(line)) {
      joined.assign(line);
      while (isContinuedValueLine(joined) && pos < text.size()) {
        size_t next = text.find('\n', pos);
        if (next == std::string_view::npos) next = text.size();
        const std::string_view part = trimLineStart(trimLineEnd(text.substr(pos, next - pos)));
        // A blank line continues nothing: the line before it ends there, as it was written.
        if (part.empty()) break;
        // `end` follows the last physical line taken, so `written` spans the whole wrapped value.
        end = next;
        joined.pop_back();
        joined += part;
        pos = end + 1;
      }
      line = joined;
    }
    // Blank lines are not kept; serialize writes its own blank lines between sections.
    if (line.empty()) continue;
    // The line as written, every physical line of it (blank ones inside included, so it
    // reads back the same), without the last line break.
    std::string_view written = text.substr(start, end - start);
    while (!written.empty() && written.back() == '\r') written.remove_suffix(1);

    // Any bracketed line ends the current section. Unless it opens a section of this root, it and
    // the lines after it go to the foreign sections.
    if (line.front() == '[') {
      current = nullptr;
      stray = &hive.foreignSections_;
      if (line.size() >= 2 && line.back() == ']') {
        const std::string_view inside = line.substr(1, line.size() - 2);
        const size_t separator = inside.find('\\');
        // The part before the first backslash must equal the root name, ignoring ASCII case.
        // Without a backslash the section is the root itself, since splitKeyPath of an empty view
        // gives no names.
        if (namesEqual(inside.substr(0, separator), hive.rootName_)) {
          std::optional<std::vector<std::string>> path =
              splitKeyPath(separator == std::string_view::npos ? std::string_view()
                                                               : inside.substr(separator + 1));
          if (path) {
            bool created = false;
            // A section that appears twice reopens the same key, so their values merge.
            current = &hive.create(*path, created);
            continue;
          }
        }
      }
      stray->emplace_back(written);
      continue;
    }
    if (current == nullptr) {
      // Only one header line, seen before any section, is dropped, because serialize always writes
      // one; a repeated header stays as a stray line.
      if (!headerSeen && stray == &hive.preamble_ && line == kFileHeader) {
        headerSeen = true;
      } else {
        stray->emplace_back(written);
      }
      continue;
    }
    // Lines starting with ';' skip parsing and are kept like damaged lines.
    if (line.front() != ';') {
      std::optional<std::pair<std::string, RegistryValue>> value = parseValueLine(line);
      if (value) {
        addParsedValue(*current, std::move(value->first), std::move(value->second));
        continue;
      }
    }
    // Records how many values precede the line, so serializeKey puts it back at the same spot.
    current->keptLines.emplace_back(current->values.size(), written);
  }
  return hive;
}

std::string RegistryHive::serialize() const {
  std::string out(kFileHeader);
  out += "\n";
  appendLines(preamble_, out);
  out += "\n";
  serializeKey(root_, rootName_, true, out);
  // Foreign sections follow every section of this root.
  if (!foreignSections_.empty()) {
    appendLines(foreignSections_, out);
    out += "\n";
  }
  return out;
}

const RegistryHive::Key* RegistryHive::find(const std::vector<std::string>& path) const {
  // The non-const overload only reads, so the const version reuses it.
  return const_cast<RegistryHive*>(this)->find(path);
}

RegistryHive::Key* RegistryHive::find(const std::vector<std::string>& path) {
  Key* key = &root_;
  for (const std::string& name : path) {
    key = findChild(*key, name);
    if (key == nullptr) return nullptr;
  }
  return key;
}

RegistryHive::Key& RegistryHive::create(const std::vector<std::string>& path, bool& created) {
  created = false;
  Key* key = &root_;
  for (const std::string& name : path) {
    Key* child = findChild(*key, name);
    if (child == nullptr) {
      // The index entry is added first, so it records the current size, which is the new child's
      // position.
      key->subKeyIndex.add(name, key->subKeys.size());
      key->subKeys.push_back(Key{});
      child = &key->subKeys.back();
      child->name = name;
      created = true;
    }
    key = child;
  }
  return *key;
}

bool RegistryHive::remove(const std::vector<std::string>& path) {
  // An empty path names the root, which cannot be removed.
  if (path.empty()) return false;
  Key* parent = find(std::vector<std::string>(path.begin(), path.end() - 1));
  if (parent == nullptr) return false;
  Key* child = findChild(*parent, path.back());
  if (child == nullptr) return false;
  // The child's position is its offset from the vector's start. The erase shifts every later
  // sibling, so the index is rebuilt.
  parent->subKeys.erase(parent->subKeys.begin() + (child - parent->subKeys.data()));
  reindexSubKeys(*parent);
  return true;
}

const RegistryValue* RegistryHive::findValue(const Key& key, std::string_view name) {
  const std::optional<size_t> found = findValuePosition(key, name);
  // The pointer points into `values` and holds only until the key's values change.
  return found ? &key.values[*found].second : nullptr;
}

bool RegistryHive::setValue(Key& key, const std::string& name, const RegistryValue& value) {
  // Kept lines are dropped first, so setting an unchanged value still reports a change when a
  // damaged line of that name went away.
  const bool dropped = dropKeptLinesNamed(key, name);
  const std::optional<size_t> found = findValuePosition(key, name);
  if (!found) {
    // A new value goes to the end, and its index entry records that position.
    key.valueIndex.add(name, key.values.size());
    key.values.emplace_back(name, value);
    return true;
  }
  RegistryValue& stored = key.values[*found].second;
  if (stored == value) return dropped;
  // The stored name keeps its first spelling; only the data is replaced.
  stored = value;
  return true;
}

bool RegistryHive::eraseValue(Key& key, std::string_view name) {
  const bool dropped = dropKeptLinesNamed(key, name);
  const std::optional<size_t> found = findValuePosition(key, name);
  if (!found) return dropped;
  key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(*found));
  reindexValues(key);
  // Kept lines after the erased value move back one position, so they stay between the same
  // neighbours. With values a, b, c and a line at 2, before c, erasing b leaves the line at 1,
  // still before c.
  for (auto& [position, line] : key.keptLines) {
    if (position > *found) --position;
  }
  return true;
}

// A repeated name keeps its first position and spelling but takes the later data.
void RegistryHive::addParsedValue(Key& key, std::string&& name, RegistryValue&& value) {
  const std::optional<size_t> found = findValuePosition(key, name);
  if (found) {
    key.values[*found].second = std::move(value);
    return;
  }
  key.valueIndex.add(name, key.values.size());
  key.values.emplace_back(std::move(name), std::move(value));
}

bool RegistryHive::dropKeptLinesNamed(Key& key, std::string_view name) {
  if (key.keptLines.empty()) return false;
  const size_t before = key.keptLines.size();
  // Lines without a readable name, such as comments, are never dropped; names match ignoring ASCII
  // case.
  std::erase_if(key.keptLines, [name](const std::pair<size_t, std::string>& kept) {
    const std::optional<std::string> lineName = valueLineName(kept.second);
    return lineName && namesEqual(*lineName, name);
  });
  return key.keptLines.size() != before;
}

}  // namespace valo::platform
