#include "platform/cert_store.h"

#include <openssl/sha.h>

#include <cstdio>

#include "core/openssl_ptr.h"

namespace valo::platform {

AddNewerDecision decideAddNewer(const std::vector<StoredCert>& existing,
                                const std::string& candidateDer) {
  X509Ptr candidate = certificateFromDer(candidateDer);
  if (!candidate) return {};
  for (size_t i = 0; i < existing.size(); ++i) {
    X509Ptr stored = certificateFromDer(existing[i].der);
    if (!stored ||
        X509_NAME_cmp(X509_get_issuer_name(stored.get()), X509_get_issuer_name(candidate.get())) !=
            0 ||
        ASN1_INTEGER_cmp(X509_get0_serialNumber(stored.get()),
                         X509_get0_serialNumber(candidate.get())) != 0) {
      continue;
    }
    const bool newer = ASN1_TIME_compare(X509_get0_notBefore(candidate.get()),
                                         X509_get0_notBefore(stored.get())) > 0;
    return {newer ? AddOutcome::kReplaced : AddOutcome::kKept, i};
  }
  return {AddOutcome::kAdded, existing.size()};
}

bool takesKeyOf(const StoredCert& kept, const StoredCert& candidate) {
  return !kept.hasKey() && candidate.hasKey() && kept.der == candidate.der;
}

std::string sha1Thumbprint(const std::string& der) {
  if (der.empty()) return std::string();
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  std::string text;
  for (unsigned char byte : digest) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    text += hex;
  }
  return text;
}

AddOutcome MemoryCertStore::addNewer(const StoredCert& cert) {
  const AddNewerDecision decision = decideAddNewer(certs_, cert.der);
  switch (decision.outcome) {
    case AddOutcome::kAdded:
      certs_.push_back(cert);
      break;
    case AddOutcome::kReplaced:
      certs_[decision.index] = cert;
      break;
    case AddOutcome::kKept: {
      StoredCert& kept = certs_[decision.index];
      if (takesKeyOf(kept, cert)) {
        kept.keyProvider = cert.keyProvider;
        kept.privateKeyPem = cert.privateKeyPem;
        kept.friendlyName = cert.friendlyName;
      }
      break;
    }
    case AddOutcome::kFailed:
      break;
  }
  return decision.outcome;
}

}  // namespace valo::platform
