#ifndef VALO_PKI_PFX_DIALOG_FLOWS_H_
#define VALO_PKI_PFX_DIALOG_FLOWS_H_

#include <string>

#include "core/openssl_ptr.h"
#include "platform/cert_store.h"
#include "session/context.h"

namespace valo {

// Writes a PFX at `pfxPath` from the issued certificate `certText` (writePfxFile) and the
// first `.p8` file of the key folder (`env.userPrivateKeyFolder`, in name order) that
// holds its key. No dialog. 0 when a PFX was written, else 1.
int writePfxFromKeyFiles(Context& context, const std::string& certText, const std::string& pfxPath,
                         const std::string& password);

// Asks where to save the PFX of `certText` and under which password (the save dialog,
// starting at `path` or else `env.userPfxFilePath`) and writes it as writePfxFromKeyFiles
// does. When that fails, a message says why (no key file holds the certificate's key,
// the certificate cannot be read, or the file helper's message for a file that cannot be
// written) and the dialog is shown again. 0 with `path` and `password`
// as written (also recorded as `env.userPfxFilePath` and `env.userPfxFilePwd`); 53401
// when the user cancels.
int savePfxWithDialog(Context& context, const std::string& certText, std::string& path,
                      std::string& password);

// Asks where to save a PFX of the certificates of `store` and under which password (the
// save dialog, starting at `path` or else `env.userPfxFilePath`) and writes them with the
// private key of the first one that has a key, the others as its chain. A file that
// cannot be written is explained and the dialog shown again. 0 with `path` and
// `password` as written (also recorded as `env.userPfxFilePath` and `env.userPfxFilePwd`);
// 53201 when no certificate has a key that can be read (nothing is written: a PFX without
// its key is no backup); 53401 when the user cancels.
int exportStorePfxWithDialog(Context& context, platform::CertStore& store, std::string& path,
                             std::string& password);

// Asks for an existing PFX file and its password (the load dialog, with `path` filled
// in) until one opens: a file that cannot be read, is not a PFX, does not open with the
// password or (when `expectedIssuer` is not empty) does not hold the certificate of that
// issuer and of serial `expectedSerial` is explained and the dialog shown again. With
// `skipFirstDialog` and a known `path`, the first attempt uses `path` and `password`
// without asking. 0 with the decoded `pfx`, `path` and `password` (recorded as
// `env.userPfxFilePath` and `env.userPfxFilePwd`); 53401 with `password` cleared when the
// user cancels.
int loadPfxWithDialog(Context& context, std::string& path, std::string& password,
                      const std::string& expectedIssuer, const std::string& expectedSerial,
                      bool skipFirstDialog, Pkcs12Ptr& pfx);

// Whether two issuer texts name the same issuer as far as its CN, O, OU, S, L and C go:
// each element's value is compared, a text without the element taking part whole.
bool sameIssuerElements(const std::string& expected, const std::string& actual);

}  // namespace valo

#endif  // VALO_PKI_PFX_DIALOG_FLOWS_H_
