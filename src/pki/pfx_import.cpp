/*
 * Imports PFX bytes into a memory store, retrying once without the overwrite-key flag when the
 * first attempt fails.
 */
#include "pki/pfx_import.h"

#include "platform/pkcs12.h"

namespace valo {

std::unique_ptr<platform::MemoryCertStore> importPfxForUser(std::string_view der,
                                                            const std::string& password) {
  using platform::kCryptExportable;
  using platform::kCryptUserKeyset;
  std::unique_ptr<platform::MemoryCertStore> imported = platform::importPfx(
      der, password, platform::kPkcs12AllowOverwriteKey | kCryptUserKeyset | kCryptExportable);
  // The retry keeps the user keyset and exportable flags, and a null from it reaches the caller.
  if (!imported) imported = platform::importPfx(der, password, kCryptUserKeyset | kCryptExportable);
  return imported;
}

}  // namespace valo
