// A whole certificate life through valo-cli with LeakSanitizer watching every step: no
// leak in any of them. Built only in the sanitizer build, where valo-cli carries the
// sanitizer; the leak report at a program's exit is what this test reads.

#ifdef VALO_LEAK_SANITIZER

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "hardening/security_life.h"

namespace valo::test {
namespace {

constexpr int kLeaksFound = 97;

TEST(LeakTest, AWholeLifeLeaksNothing) {
  TempHome home;
  // Whatever the caller's options, leaks are looked for and reported with an exit status
  // of their own; third-party leaks (none at present) are suppressed by file.
  const char* asanOptions = std::getenv("ASAN_OPTIONS");
  home.setVariable("ASAN_OPTIONS", std::string(asanOptions != nullptr ? asanOptions : "") +
                                       ":detect_leaks=1:abort_on_error=0");
  home.setVariable("LSAN_OPTIONS", "exitcode=" + std::to_string(kLeaksFound) +
                                       ":suppressions=" VALO_LEAK_SUPPRESSIONS);
  LifeSecrets secrets;
  GatewaySimProcess sim(lifeScenario(home, secrets));
  ASSERT_TRUE(sim.ready()) << sim.error();
  ProgramsUseSimulator programsUseSim(sim);
  const std::vector<LifeStep> steps = runLife(home, secrets);
  ASSERT_EQ(steps.size(), 8u) << steps.back().command << ": " << steps.back().run.err;
  for (const LifeStep& step : steps) {
    EXPECT_EQ(step.run.status, 0) << step.command << ":\n" << step.run.err;
    EXPECT_EQ(step.run.err.find("LeakSanitizer"), std::string::npos) << step.command << ":\n"
                                                                     << step.run.err;
  }
}

}  // namespace
}  // namespace valo::test

#endif  // VALO_LEAK_SANITIZER
