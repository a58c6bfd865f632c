#ifndef VALO_TESTS_SUPPORT_LIFE_SYS_CONFIG_H_
#define VALO_TESTS_SUPPORT_LIFE_SYS_CONFIG_H_

#include <string>

namespace valo::test {

// The gateway's configuration (the simulator's "sysConfig" object) for a whole certificate
// life: the PFX policy of the demo gateway, certificates written to and read from
// `primaryStore` ("pfx" or "ieCertStore") first, and the other store second. With
// `autoDeployToChrome` the certificate goes to the browser chosen in the list, Chrome
// pre-selected, after every application and renewal; without it nothing is deployed
// unless asked.
std::string lifeSysConfig(const std::string& primaryStore, bool autoDeployToChrome);

}  // namespace valo::test

#endif  // VALO_TESTS_SUPPORT_LIFE_SYS_CONFIG_H_
