#ifndef VALO_TESTS_HARDENING_CRASH_WRITER_CRASH_WRITER_H_
#define VALO_TESTS_HARDENING_CRASH_WRITER_CRASH_WRITER_H_

// What valo-crash-writer writes, shared with the test that kills it.
//
//   valo-crash-writer STATE_ROOT PFX_PATH KEY_PEM_FILE FIRST_ITERATION [COUNT]
//
// Iteration i, through the program's own registry, certificate stores and PFX writer:
//   1. HKEY_CURRENT_USER\<kCrashKey>: "Iteration" = dword i and "Text" = kCrashText(i),
//      one write;
//   2. HKEY_CURRENT_USER\<kCrashKey>\Second: "Iteration" = dword i, a write of its own;
//   3. a certificate "CN=crash <i>" (issuer kCrashIssuerCn, serial kCrashSerialHex,
//      notBefore a second later per iteration, so it replaces the one before) added to MY
//      with its key and to CA without;
//   4. the PFX file at PFX_PATH with that certificate and key, password kCrashPfxPassword;
// then it prints "done <i>" on its own line. It runs COUNT iterations (without COUNT, until
// it is killed).

#include <string>

namespace valo::test {

inline constexpr const char* kCrashKey = "Software\\CrashTest";
inline constexpr const char* kCrashSecondKey = "Software\\CrashTest\\Second";
inline constexpr const char* kCrashIssuerCn = "Crash Issuer";
inline constexpr const char* kCrashSerialHex = "0C";
inline constexpr const char* kCrashPfxPassword = "crash1234";

// A text long enough that a torn hive write would cut through it.
inline std::string crashText(unsigned iteration) {
  return "iteration " + std::to_string(iteration) + " " + std::string(4000, 'x');
}

inline std::string crashCommonName(unsigned iteration) {
  return "crash " + std::to_string(iteration);
}

}  // namespace valo::test

#endif  // VALO_TESTS_HARDENING_CRASH_WRITER_CRASH_WRITER_H_
