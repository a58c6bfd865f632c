// A registry hive file, any bytes: parsing never fails, and what the hive writes reads
// back as the same hive (writing it again gives the same text).
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/linux/reg_file_syntax.h"
#include "platform/linux/registry_hive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  using valo::platform::RegistryHive;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RegistryHive hive = RegistryHive::parse("HKEY_CURRENT_USER", text);
  const std::string written = hive.serialize();
  const RegistryHive again = RegistryHive::parse("HKEY_CURRENT_USER", written);
  check(again.serialize() == written, "a written hive does not read back the same");

  // A value line on its own: the value it gives, stored in a hive, is written and read
  // back unchanged (long hex values are wrapped over several lines on the way).
  if (text.find('\n') != std::string_view::npos) return 0;
  const auto value = valo::platform::parseValueLine(text);
  if (!value || !valo::platform::isStorableName(value->first)) return 0;
  RegistryHive single("HKEY_CURRENT_USER");
  bool created = false;
  RegistryHive::Key& key = single.create({"Software", "NOSK"}, created);
  RegistryHive::setValue(key, value->first, value->second);
  const RegistryHive back = RegistryHive::parse("HKEY_CURRENT_USER", single.serialize());
  const RegistryHive::Key* found = back.find({"Software", "NOSK"});
  const valo::platform::RegistryValue* read =
      found != nullptr ? RegistryHive::findValue(*found, value->first) : nullptr;
  check(read != nullptr && *read == value->second,
        "a value written into a hive does not read back the same");
  return 0;
}
