/*
 * Builds the registry and certificate stores under environment.stateRoot(), which works only
 * because environment is declared before them.
 */
#include "support/test_platform.h"

namespace valo::test {

TestPlatform::TestPlatform()
    : registry(environment.stateRoot() + "/registry", "Desktop"),
      certStores(environment.stateRoot()) {}

platform::Services TestPlatform::services() {
  return platform::Services{environment, registry, shell, clock, ui, certStores};
}

}  // namespace valo::test
