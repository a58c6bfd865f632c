#include "platform/linux/name_index.h"

#include <utility>

namespace valo::platform {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr size_t kFirstSize = 8;

}  // namespace

bool namesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

uint32_t NameIndex::hashOf(std::string_view name) {
  // FNV-1a over the lower-cased bytes, so names that compare equal hash equal.
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= static_cast<unsigned char>(lowerAscii(c));
    hash *= 16777619u;
  }
  // FNV-1a leaves the low bits of names that differ only in their last characters
  // ("Setting1" to "Setting9999") close together, and the table probes from the low bits:
  // long runs of taken slots formed and a hive of 10,000 values read twice as slowly per
  // value as one of 1,000. Mixing every bit into the low ones spreads them.
  hash ^= hash >> 16;
  hash *= 0x85ebca6bu;
  hash ^= hash >> 13;
  hash *= 0xc2b2ae35u;
  hash ^= hash >> 16;
  return hash;
}

void NameIndex::add(std::string_view name, size_t position) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  place(Slot{hashOf(name), static_cast<uint32_t>(position)});
  ++count_;
}

void NameIndex::clear() {
  slots_.clear();
  count_ = 0;
}

void NameIndex::place(Slot slot) {
  size_t i = slot.hash & mask();
  while (slots_[i].position != kEmpty) i = (i + 1) & mask();
  slots_[i] = slot;
}

void NameIndex::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? kFirstSize : old.size() * 2, Slot{0, kEmpty});
  for (const Slot& slot : old) {
    if (slot.position != kEmpty) place(slot);
  }
}

}  // namespace valo::platform
