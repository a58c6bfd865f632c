#ifndef VALO_PKI_PFX_IMPORT_H_
#define VALO_PKI_PFX_IMPORT_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/cert_store.h"

namespace valo {

// Imports PFX bytes for the current user the way every import of the program does: keys
// exportable, first with leave to overwrite a key, then without. The certificates land
// in a memory store (the key's certificate carrying its key); adding them to a system
// store is the caller's step. Null when both attempts fail: not a PFX, or the password
// does not open it (the reason is left on OpenSSL's error queue).
std::unique_ptr<platform::MemoryCertStore> importPfxForUser(std::string_view der,
                                                            const std::string& password);

}  // namespace valo

#endif  // VALO_PKI_PFX_IMPORT_H_
