#ifndef VALO_FUZZ_FUZZ_SUPPORT_H_
#define VALO_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The entry point every fuzz target defines (libFuzzer's).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace valo::fuzz {

// The line that separates the parts of an input made of several files or texts.
inline constexpr char kPartSeparator[] = "\n#--#\n";

// The input cut at each separator; at most `count` parts (the last holds the rest),
// missing parts empty.
std::vector<std::string> splitParts(const uint8_t* data, size_t size, size_t count);

// Stops the run when an invariant of the code under test does not hold: the fuzzer
// reports it as a crash with the input that caused it.
void check(bool condition, const char* what);

// A private folder for the process's run, removed at exit.
const std::string& scratchFolder();

}  // namespace valo::fuzz

#endif  // VALO_FUZZ_FUZZ_SUPPORT_H_
