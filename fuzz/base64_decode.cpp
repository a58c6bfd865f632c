// base64Decode over arbitrary text, with any output capacity: it never writes past the
// capacity, reports the same length as base64DecodeAll, and reads back what base64Encode
// wrote.
#include <cstring>
#include <string_view>
#include <vector>

#include "core/base64.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  if (size == 0) return 0;
  // The first byte chooses the capacity; the rest is the text.
  const size_t capacity = data[0];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;

  // Exactly `capacity` bytes, so AddressSanitizer sees any write beyond them.
  std::vector<uint8_t> out(capacity);
  size_t decoded = 0;
  const bool complete = valo::base64Decode(text, length, out.data(), capacity, &decoded);
  const std::vector<uint8_t> all = valo::base64DecodeAll(std::string_view(text, length));
  check(decoded == all.size(), "the decoded length differs from base64DecodeAll");
  check(complete == (decoded <= capacity), "complete only when everything fit");
  if (complete && decoded > 0) {
    check(std::memcmp(out.data(), all.data(), decoded) == 0, "the bytes differ");
  }

  const std::string encoded = valo::base64Encode(text, length);
  const std::vector<uint8_t> back = valo::base64DecodeAll(encoded);
  check(back.size() == length && (length == 0 || std::memcmp(back.data(), text, length) == 0),
        "decoding an encoding does not give the bytes back");
  return 0;
}
