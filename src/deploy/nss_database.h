#ifndef VALO_DEPLOY_NSS_DATABASE_H_
#define VALO_DEPLOY_NSS_DATABASE_H_

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace valo {

// What goes into a browser's certificate database: the user's certificate with its key and
// the intermediate CA certificates of its chain (never a root).
struct NssIdentity {
  std::string certificateDer;
  std::string privateKeyInfoDer;  // PKCS#8 PrivateKeyInfo
  std::vector<std::string> intermediateDers;
  std::string nickname;  // what the browser's certificate manager shows
};

enum class NssImportStatus {
  kImported,       // the certificate and its key are in now
  kAlreadyThere,   // they were in before
  kWrongPassword,  // the primary password given was refused: nothing changed
  kNoPassword,     // the database has a primary password and none was given
  kUnusable,       // the database cannot be opened for writing (damaged, locked, read-only)
  kFailed,         // the import itself failed; the database keeps what it held
};

struct NssImportOutcome {
  NssImportStatus status = NssImportStatus::kFailed;
  std::string detail;  // NSS's error name when something failed
  // SHA-256 fingerprints (lower-case hex) of the certificates removed as superseded.
  std::vector<std::string> removed;
};

// Asked once, only when the database's keys are protected by a primary password;
// nullopt when the user gives none.
using NssPasswordSource = std::function<std::optional<std::string>()>;

// Imports `identity` into the NSS database in `folder` ("sql:" form) through libnss3: the
// database is opened read-write on its own and closed again before this returns, so a
// browser that has it open sees the change and nothing else stays open. A missing folder
// is created (0700) as an empty database when `create`, else the import fails. The user's
// certificate gets `identity.nickname` and its key; intermediates go in without any trust;
// nothing becomes trusted. Once the new certificate is in, the certificates of `ownEarlier`
// (fingerprints of what this program put there before) whose subject common name is the
// new certificate's are removed with their keys; nothing else is touched.
NssImportOutcome importIntoNssDatabase(const std::string& folder, bool create,
                                       const NssIdentity& identity,
                                       const std::set<std::string>& ownEarlier,
                                       const NssPasswordSource& askPassword);

// The SHA-256 fingerprint of a DER certificate as lower-case hex.
std::string certFingerprint(const std::string& der);

}  // namespace valo

#endif  // VALO_DEPLOY_NSS_DATABASE_H_
