#ifndef VALO_PKI_HELD_PFX_COPIES_H_
#define VALO_PKI_HELD_PFX_COPIES_H_

#include <string>
#include <vector>

namespace valo {

// The public certificates of the PFX files this user's program wrote or opened. A PFX is
// encrypted, so a check of expiry dates without the password reads these copies instead.
// Each copy lives under `<state root>/held-pfx/` as one small file: the PFX path, the
// SHA-1 of the PFX bytes when the copy was taken, and the key's certificate in PEM (never
// the key). A copy is valid only while the file at its path still holds those bytes.

struct HeldPfxCopy {
  std::string pfxPath;  // absolute
  std::string certDer;  // the certificate of the PFX's key
};

// Takes the copy of the PFX at `pfxPath` (made absolute), which `password` opens, in
// place of any earlier copy for that path. When the file does not open or holds no key
// certificate, the earlier copy is dropped, since it no longer describes the file.
// Failures are silent: the copy is a convenience and must never fail the operation that
// wrote the PFX.
void recordHeldPfx(const std::string& stateRoot, const std::string& pfxPath,
                   const std::string& password);

// Every copy whose PFX still holds the bytes it was taken from, in path order. Copies of
// files that are gone or were replaced (other bytes) are deleted on the way.
std::vector<HeldPfxCopy> heldPfxCopies(const std::string& stateRoot);

// The folder of the copies.
std::string heldPfxFolder(const std::string& stateRoot);

}  // namespace valo

#endif  // VALO_PKI_HELD_PFX_COPIES_H_
