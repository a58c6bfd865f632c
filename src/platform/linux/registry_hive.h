#ifndef VALO_PLATFORM_LINUX_REGISTRY_HIVE_H_
#define VALO_PLATFORM_LINUX_REGISTRY_HIVE_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/name_index.h"
#include "platform/registry.h"

namespace valo::platform {

// The key path "Software\\NOSK\\VALO" as its names; empty components (doubled or trailing
// backslashes) are dropped, so "" names the root. nullopt when a name cannot be stored
// (it holds a line break or a zero byte).
std::optional<std::vector<std::string>> splitKeyPath(std::string_view path);

// One root of the registry in memory and its text form:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software]
//
//   [HKEY_CURRENT_USER\Software\NOSK]
//   "Name"="text"
//
// Every key has its own section, written depth first with sub-keys in the order they were
// created, so the order of sections is the order of enumeration. Value lines are those of
// reg_file_syntax.h. The root's own section appears only when the root holds values.
//
// What the reader does not understand is kept as it was written and written back: a
// damaged value line or a value type this registry does not keep stays in its key's
// section among the values where it was, lines before the first section stay there, and sections
// of another root or with a name that cannot be stored stay at the end with their lines.
// Nothing a person or another program put in the file is lost by a write of ours.
class RegistryHive {
 public:
  // Change values and sub-keys only through RegistryHive, which keeps the indexes.
  struct Key {
    std::string name;
    std::vector<std::pair<std::string, RegistryValue>> values;  // in order of creation
    std::vector<Key> subKeys;                                   // in order of creation
    // Lines of the key's section the reader did not understand, as they were written, each
    // with the number of values before it, so they are written back where they were.
    std::vector<std::pair<size_t, std::string>> keptLines;
    // Finding one of many entries costs the same as finding one of a few (the gateway
    // decides how many settings it pushes).
    NameIndex valueIndex;
    NameIndex subKeyIndex;
  };

  // `rootName` is the section prefix, e.g. "HKEY_CURRENT_USER".
  explicit RegistryHive(std::string rootName);

  // Reads a hive file in time linear in its size. Never fails: lines it cannot understand (damaged
  // lines, sections of another root, value types it does not keep) are kept as they are (see
  // above), and a value that appears twice keeps the later data.
  static RegistryHive parse(std::string rootName, std::string_view text);
  std::string serialize() const;

  // The key at `path` (components from splitKeyPath), or null when absent.
  const Key* find(const std::vector<std::string>& path) const;
  Key* find(const std::vector<std::string>& path);
  // The key at `path`, created with every missing key above it. `created` tells whether
  // anything was added.
  Key& create(const std::vector<std::string>& path, bool& created);
  // Removes the key and everything below it; false when absent or `path` is the root.
  bool remove(const std::vector<std::string>& path);

  static const RegistryValue* findValue(const Key& key, std::string_view name);
  // True when the key changed (the value was new or different). Setting or erasing a
  // value also drops a kept line that names the same value: the program replaced what
  // it could not read.
  static bool setValue(Key& key, const std::string& name, const RegistryValue& value);
  static bool eraseValue(Key& key, std::string_view name);

 private:
  // A value read from the file: added, or replacing the data of one read before.
  static void addParsedValue(Key& key, std::string&& name, RegistryValue&& value);
  static bool dropKeptLinesNamed(Key& key, std::string_view name);

  std::string rootName_;
  Key root_;
  // Lines before the first section, and the sections this hive does not keep.
  std::vector<std::string> preamble_;
  std::vector<std::string> foreignSections_;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_REGISTRY_HIVE_H_
