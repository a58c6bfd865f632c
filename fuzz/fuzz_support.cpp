/*
 * Shared helpers for the fuzz targets: splitParts cuts one input into the texts a target needs,
 * check aborts with a message, and scratchFolder makes one temporary folder on its first call and
 * removes it when static objects are destroyed.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace valo::fuzz {

std::vector<std::string> splitParts(const uint8_t* data, size_t size, size_t count) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view separator(kPartSeparator);
  std::vector<std::string> parts;
  size_t start = 0;
  // At most count-1 cuts are made, so the last part keeps any later separators: with count 2, "a",
  // separator, "b", separator, "c" gives "a" and then everything after the first separator.
  while (parts.size() + 1 < count) {
    const size_t end = input.find(separator, start);
    if (end == std::string_view::npos) break;
    parts.emplace_back(input.substr(start, end - start));
    start = end + separator.size();
  }
  parts.emplace_back(input.substr(start));
  // Pads with empty strings up to count, so callers can index every part even when the input has
  // fewer separators.
  parts.resize(count);
  return parts;
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

namespace {

struct Scratch {
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "valo-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
};

}  // namespace

const std::string& scratchFolder() {
  static Scratch scratch;
  return scratch.folder;
}

}  // namespace valo::fuzz
