#ifndef VALO_PLATFORM_LINUX_NAME_INDEX_H_
#define VALO_PLATFORM_LINUX_NAME_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace valo::platform {

// ASCII case-insensitive equality, the rule for key and value names.
bool namesEqual(std::string_view a, std::string_view b);

// Finds an entry of a list by its name, ignoring ASCII case, in constant time. The list
// keeps the names; the index keeps only each entry's position and the hash of its name in
// one flat table, so adding an entry allocates nothing beyond the table's occasional
// doubling and a hive of many values is read at the same cost per value as one of few.
class NameIndex {
 public:
  // The position of the entry called `name`, or nullopt. `nameAt(position)` gives the
  // name of the entry at a position of the list.
  template <typename NameAt>
  std::optional<size_t> find(std::string_view name, const NameAt& nameAt) const {
    if (slots_.empty()) return std::nullopt;
    const uint32_t hash = hashOf(name);
    for (size_t i = hash & mask(); slots_[i].position != kEmpty; i = (i + 1) & mask()) {
      if (slots_[i].hash == hash && namesEqual(nameAt(slots_[i].position), name)) {
        return slots_[i].position;
      }
    }
    return std::nullopt;
  }

  // Records the entry at `position`; its name must not be indexed yet.
  void add(std::string_view name, size_t position);
  // Forgets every entry (before the list is indexed anew, e.g. after an erase).
  void clear();

 private:
  static constexpr uint32_t kEmpty = UINT32_MAX;
  struct Slot {
    uint32_t hash;
    uint32_t position;
  };

  static uint32_t hashOf(std::string_view name);
  size_t mask() const { return slots_.size() - 1; }
  void place(Slot slot);
  void grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t count_ = 0;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_NAME_INDEX_H_
