/*
 * Reads a registry value as text, giving "" whenever the value is missing or is not a string type.
 */
#include "deploy/registry_text.h"

namespace valo {

std::string readRegistryText(platform::Registry& registry, platform::RegistryRoot root,
                             const std::string& key, const std::string& name) {
  const std::optional<platform::RegistryValue> value = registry.queryValue(root, key, name);
  if (!value) return "";
  if (value->type != platform::RegistryValueType::kString &&
      value->type != platform::RegistryValueType::kExpandString) {
    return "";
  }
  return value->text;
}

}  // namespace valo
