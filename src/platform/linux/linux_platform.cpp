/*
 * Builds the registry and the certificate stores under the environment's state root and bundles
 * the platform pieces with the caller's interface.
 */
#include "platform/linux/linux_platform.h"

namespace valo::platform {

// environment_ is declared before registry_ and certStores_, so it is built before they read its
// state root.
LinuxPlatform::LinuxPlatform()
    : registry_(environment_.stateRoot() + "/registry", xdgDesktopFolderName(environment_)),
      certStores_(environment_.stateRoot()) {}

Services LinuxPlatform::services(Ui& ui) {
  return Services{environment_, registry_, shell_, clock_, ui, certStores_};
}

}  // namespace valo::platform
