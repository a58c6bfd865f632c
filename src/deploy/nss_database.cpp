/*
 * Puts a user certificate and its private key, plus intermediate CA certificates, into one NSS SQL
 * database through libnss3. importIntoNssDatabase checks or creates the folder and opens an
 * NssContext for it. importOpen then works on the internal key slot in a fixed order: it sets an
 * empty password on a new database, logs in through the password callback when needed, imports the
 * key and then the certificate, checks that the two are linked, adds the intermediates and finally
 * removes superseded certificates this program put there before. The smart pointers wrap each NSS
 * object so it is destroyed before the context shuts NSS down.
 */
#include "deploy/nss_database.h"

#include <cert.h>
#include <certdb.h>
#include <keyhi.h>
#include <nss.h>
#include <openssl/evp.h>
#include <pk11pub.h>
#include <prerror.h>
#include <secerr.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/file_util.h"

namespace valo {
namespace {

// Lets unique_ptr release an NSS object through that object's own destroy function, skipping null.
template <typename T, void (*Destroy)(T*)>
struct NssDeleter {
  void operator()(T* object) const {
    if (object != nullptr) Destroy(object);
  }
};
// These wrappers give the deleter template a function of the exact form void(T*).
void destroyCertList(CERTCertList* list) { CERT_DestroyCertList(list); }
void freeName(char* name) { PORT_Free(name); }
using SlotPtr = std::unique_ptr<PK11SlotInfo, NssDeleter<PK11SlotInfo, PK11_FreeSlot>>;
using CertPtr =
    std::unique_ptr<CERTCertificate, NssDeleter<CERTCertificate, CERT_DestroyCertificate>>;
using PrivateKeyPtr =
    std::unique_ptr<SECKEYPrivateKey, NssDeleter<SECKEYPrivateKey, SECKEY_DestroyPrivateKey>>;
using CertListPtr = std::unique_ptr<CERTCertList, NssDeleter<CERTCertList, destroyCertList>>;
using NamePtr = std::unique_ptr<char, NssDeleter<char, freeName>>;

// One open database: NSS is initialised for it alone and shut down when this goes, after
// every object taken from it (the callers' smart pointers are gone by then).
class NssContext {
 public:
  // The "sql:" prefix selects NSS's SQLite database format in `folder`.
  explicit NssContext(const std::string& folder) {
    NSSInitParameters parameters = {};
    parameters.length = sizeof(parameters);
    const std::string config = "sql:" + folder;
    // No root-certificate module: nothing here decides trust.
    context_ = NSS_InitContext(config.c_str(), "", "", "", &parameters,
                               NSS_INIT_NOROOTINIT | NSS_INIT_OPTIMIZESPACE);
  }
  ~NssContext() {
    if (context_ != nullptr) NSS_ShutdownContext(context_);
  }
  NssContext(const NssContext&) = delete;
  NssContext& operator=(const NssContext&) = delete;
  // False when NSS_InitContext failed; nothing else may then touch the database.
  bool open() const { return context_ != nullptr; }

 private:
  NSSInitContext* context_ = nullptr;
};

// Falls back to the numeric code when NSS has no name for the error.
std::string lastErrorName() {
  const char* name = PR_ErrorToName(PR_GetError());
  return name != nullptr ? name : "error " + std::to_string(PR_GetError());
}

// The SECItem borrows the string's bytes without copying them, so it is valid only while `bytes`
// lives unchanged.
SECItem itemOver(const std::string& bytes) {
  SECItem item = {siBuffer, reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())),
                  static_cast<unsigned int>(bytes.size())};
  return item;
}

std::string derOf(const CERTCertificate* cert) {
  return std::string(reinterpret_cast<const char*>(cert->derCert.data), cert->derCert.len);
}

// "" when the subject has no common name.
std::string commonNameOf(const CERTCertificate* cert) {
  NamePtr name(CERT_GetCommonName(&cert->subject));
  return name ? std::string(name.get()) : "";
}

// Null when the slot has no certificate with exactly these DER bytes.
CertPtr findInSlot(PK11SlotInfo* slot, const std::string& der) {
  SECItem item = itemOver(der);
  return CertPtr(PK11_FindCertFromDERCertItem(slot, &item, nullptr));
}

// The key found is released at once; only whether a key exists matters.
bool hasKey(CERTCertificate* cert) {
  return PrivateKeyPtr(PK11_FindKeyByAnyCert(cert, nullptr)) != nullptr;
}

// A CA certificate's nickname: its common name, made unique with its serial when another
// certificate holds that name.
bool importIntermediate(PK11SlotInfo* slot, const std::string& der) {
  // A certificate already in the slot counts as success, so a repeated deployment does not fail on
  // a duplicate.
  if (findInSlot(slot, der)) return true;
  SECItem item = itemOver(der);
  CertPtr decoded(
      CERT_DecodeCertFromPackage(const_cast<char*>(der.data()), static_cast<int>(der.size())));
  if (!decoded) return false;
  std::string nickname = commonNameOf(decoded.get());
  // "CA" serves as the nickname when the certificate has no common name.
  if (nickname.empty()) nickname = "CA";
  if (PK11_ImportDERCert(slot, &item, CK_INVALID_HANDLE, const_cast<char*>(nickname.c_str()),
                         PR_FALSE) == SECSuccess) {
    return true;
  }
  // At most 16 serial bytes give 32 hex digits. Each snprintf writes two digits and a NUL, which
  // the next pass overwrites. For example, serial bytes 0x0A 0xFF make the nickname "Name #0AFF".
  char serial[64] = "";
  for (unsigned i = 0; i < decoded->serialNumber.len && i < 16; ++i) {
    std::snprintf(serial + 2 * i, 3, "%02X", decoded->serialNumber.data[i]);
  }
  nickname += std::string(" #") + serial;
  return PK11_ImportDERCert(slot, &item, CK_INVALID_HANDLE, const_cast<char*>(nickname.c_str()),
                            PR_FALSE) == SECSuccess;
}

// The certificates of `ownEarlier` for the same common name as `current`, other than it,
// removed with their keys; their fingerprints.
std::vector<std::string> removeSuperseded(PK11SlotInfo* slot, const std::string& currentDer,
                                          const std::set<std::string>& ownEarlier) {
  std::vector<std::string> removed;
  // With nothing recorded from earlier runs, nothing can be superseded, so the slot is not listed.
  if (ownEarlier.empty()) return removed;
  CertPtr current = findInSlot(slot, currentDer);
  if (!current) return removed;
  const std::string commonName = commonNameOf(current.get());
  const std::string currentPrint = certFingerprint(currentDer);
  CertListPtr list(PK11_ListCertsInSlot(slot));
  if (!list) return removed;
  for (CERTCertListNode* node = CERT_LIST_HEAD(list.get()); !CERT_LIST_END(node, list.get());
       node = CERT_LIST_NEXT(node)) {
    const std::string print = certFingerprint(derOf(node->cert));
    // The new certificate and any certificate this program did not record are skipped, so no
    // certificate from elsewhere is ever deleted.
    if (print == currentPrint || ownEarlier.count(print) == 0) continue;
    if (commonNameOf(node->cert) != commonName) continue;
    // A certificate with a key is deleted together with the key; one without a key has only its
    // permanent certificate deleted.
    const SECStatus deleted = hasKey(node->cert) ? PK11_DeleteTokenCertAndKey(node->cert, nullptr)
                                                 : SEC_DeletePermCertificate(node->cert);
    // Only deletions that succeeded are reported; a failed one is skipped without a message.
    if (deleted == SECSuccess) removed.push_back(print);
  }
  return removed;
}

NssImportOutcome importOpen(const NssIdentity& identity, const std::set<std::string>& ownEarlier,
                            const NssPasswordSource& askPassword) {
  NssImportOutcome outcome;
  // All later steps work on the database's internal key slot.
  SlotPtr slot(PK11_GetInternalKeySlot());
  if (!slot) {
    outcome.status = NssImportStatus::kUnusable;
    outcome.detail = lastErrorName();
    return outcome;
  }
  // A database made just now has no password yet; the browser itself starts it empty.
  if (PK11_NeedUserInit(slot.get()) && PK11_InitPin(slot.get(), nullptr, "") != SECSuccess) {
    outcome.status = NssImportStatus::kUnusable;
    outcome.detail = lastErrorName();
    return outcome;
  }
  // The callback is asked at most once, and only when the slot needs a login it does not have yet.
  // A missing callback counts as no password given.
  if (PK11_NeedLogin(slot.get()) && !PK11_IsLoggedIn(slot.get(), nullptr)) {
    std::optional<std::string> password = askPassword ? askPassword() : std::nullopt;
    if (!password) {
      outcome.status = NssImportStatus::kNoPassword;
      return outcome;
    }
    if (PK11_CheckUserPassword(slot.get(), password->c_str()) != SECSuccess) {
      // A refused password is told apart from other login failures.
      const bool wrong = PR_GetError() == SEC_ERROR_BAD_PASSWORD;
      outcome.status = wrong ? NssImportStatus::kWrongPassword : NssImportStatus::kFailed;
      outcome.detail = lastErrorName();
      return outcome;
    }
  }

  // Only a certificate that already has its key counts as present. The reference is dropped before
  // importing so none is held during the import.
  CertPtr present = findInSlot(slot.get(), identity.certificateDer);
  const bool alreadyThere = present && hasKey(present.get());
  present.reset();
  if (!alreadyThere) {
    SECItem keyItem = itemOver(identity.privateKeyInfoDer);
    SECItem nickname = itemOver(identity.nickname);
    SECKEYPrivateKey* imported = nullptr;
    // The key is imported as permanent and private with every key usage. On failure the status
    // stays kFailed, its default.
    if (PK11_ImportDERPrivateKeyInfoAndReturnKey(slot.get(), &keyItem, &nickname, nullptr, PR_TRUE,
                                                 PR_TRUE, KU_ALL, &imported,
                                                 nullptr) != SECSuccess) {
      outcome.detail = lastErrorName();
      return outcome;
    }
    PrivateKeyPtr key(imported);
    SECItem certItem = itemOver(identity.certificateDer);
    // A certificate that is already there without its key is not imported again. If importing the
    // certificate fails, the key just added is deleted.
    if (!findInSlot(slot.get(), identity.certificateDer) &&
        PK11_ImportDERCert(slot.get(), &certItem, CK_INVALID_HANDLE,
                           const_cast<char*>(identity.nickname.c_str()), PR_FALSE) != SECSuccess) {
      outcome.detail = lastErrorName();
      // No key without its certificate is left behind.
      PK11_DeleteTokenPrivateKey(key.release(), PR_TRUE);
      return outcome;
    }
    // The certificate must now find its key in the slot; otherwise the import counts as failed.
    CertPtr linked = findInSlot(slot.get(), identity.certificateDer);
    if (!linked || !hasKey(linked.get())) {
      outcome.detail = lastErrorName();
      return outcome;
    }
  }
  // The intermediates follow the user's certificate, and the first one that fails ends the import
  // with kFailed.
  for (const std::string& der : identity.intermediateDers) {
    if (!importIntermediate(slot.get(), der)) {
      outcome.detail = lastErrorName();
      return outcome;
    }
  }
  // Superseded certificates are removed only after every import step succeeded, also when the
  // identity was already there.
  outcome.status = alreadyThere ? NssImportStatus::kAlreadyThere : NssImportStatus::kImported;
  outcome.removed = removeSuperseded(slot.get(), identity.certificateDer, ownEarlier);
  return outcome;
}

}  // namespace

// SHA-256 gives 32 bytes, so 64 lower-case hex digits (a byte 0xAB becomes "ab"); "" when the
// digest cannot be computed.
std::string certFingerprint(const std::string& der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) != 1) return "";
  std::string hex;
  static const char kDigits[] = "0123456789abcdef";
  for (unsigned i = 0; i < length; ++i) {
    hex += kDigits[digest[i] >> 4];
    hex += kDigits[digest[i] & 0x0f];
  }
  return hex;
}

NssImportOutcome importIntoNssDatabase(const std::string& folder, bool create,
                                       const NssIdentity& identity,
                                       const std::set<std::string>& ownEarlier,
                                       const NssPasswordSource& askPassword) {
  std::error_code error;
  // With the error_code form, a path that cannot be checked counts as not being a directory.
  if (!std::filesystem::is_directory(folder, error)) {
    if (!create) {
      NssImportOutcome outcome;
      outcome.status = NssImportStatus::kUnusable;
      outcome.detail = "no database";
      return outcome;
    }
    // The trailing "/" makes `folder` itself one of the folders to create.
    createParentFolders(folder + "/");
  }
  // The context outlives importOpen, whose NSS objects are all released before it returns, so NSS
  // shuts down after them.
  NssContext context(folder);
  if (!context.open()) {
    NssImportOutcome outcome;
    outcome.status = NssImportStatus::kUnusable;
    outcome.detail = lastErrorName();
    return outcome;
  }
  return importOpen(identity, ownEarlier, askPassword);
}

}  // namespace valo
