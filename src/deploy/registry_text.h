#ifndef VALO_DEPLOY_REGISTRY_TEXT_H_
#define VALO_DEPLOY_REGISTRY_TEXT_H_

#include <string>

#include "platform/registry.h"

namespace valo {

// The text of value `name` ("" for the key's default value) of `key` under `root`, whole;
// "" when the key or the value is absent or the value is not text (REG_SZ or
// REG_EXPAND_SZ, the latter not expanded).
std::string readRegistryText(platform::Registry& registry, platform::RegistryRoot root,
                             const std::string& key, const std::string& name);

}  // namespace valo

#endif  // VALO_DEPLOY_REGISTRY_TEXT_H_
