#ifndef VALO_APP_CLI_STATE_ROOT_CLAIM_H_
#define VALO_APP_CLI_STATE_ROOT_CLAIM_H_

#include <optional>
#include <ostream>
#include <string>

#include "platform/state_root.h"

namespace valo::cli {

// Makes the state root this process's to work in before anything talks to the gateway:
// refuses a state root (or key folder `keyFolder`) that another user owns or can write,
// takes the state root's lock, waiting briefly for another VALO that works there, and
// removes what killed runs left in its tmp folder. nullopt with `lock` held lets the
// command go on; otherwise the reason has been written to `err` and the value is the exit
// status (kExitFailed).
std::optional<int> claimStateRoot(const std::string& stateRoot, const std::string& keyFolder,
                                  std::ostream& err, std::optional<platform::StateRootLock>& lock);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_STATE_ROOT_CLAIM_H_
