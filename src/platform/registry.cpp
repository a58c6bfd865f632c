/*
 * Builds RegistryValue instances by type and gives Registry a default setValues that writes a list
 * of values one at a time through setValue.
 */
#include "platform/registry.h"

#include <utility>

namespace valo::platform {

// Each factory sets only the field of its type, and the others keep their defaults. This matters
// because operator== compares every field.
RegistryValue RegistryValue::String(std::string text) {
  RegistryValue value;
  value.type = RegistryValueType::kString;
  value.text = std::move(text);
  return value;
}

RegistryValue RegistryValue::ExpandString(std::string text) {
  RegistryValue value;
  value.type = RegistryValueType::kExpandString;
  value.text = std::move(text);
  return value;
}

RegistryValue RegistryValue::Dword(uint32_t dword) {
  RegistryValue value;
  value.type = RegistryValueType::kDword;
  value.dword = dword;
  return value;
}

RegistryValue RegistryValue::Binary(std::string bytes) {
  RegistryValue value;
  value.type = RegistryValueType::kBinary;
  value.binary = std::move(bytes);
  return value;
}

bool Registry::setValues(RegistryRoot root, const std::string& key, const NamedValues& values) {
  bool all = true;
  // setValue is called before the && so that one failure does not skip the remaining values.
  for (const auto& [name, value] : values) all = setValue(root, key, name, value) && all;
  return all;
}

}  // namespace valo::platform
