/*
 * Decides and applies the add-newer disposition for certificate stores. A candidate matches a
 * stored certificate by issuer and serial number, and compareForAddNewer then picks replace or
 * keep by notBefore. decideAddNewer scans every stored certificate, while AddNewerIndex narrows
 * the scan to positions sharing the candidate's serial key. MemoryCertStore keeps its vector and
 * index in step by calling put after each change.
 */
#include "platform/cert_store.h"

#include <openssl/sha.h>

#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/openssl_ptr.h"

namespace valo::platform {

namespace {

// The decision for `candidate` when it is compared with `stored`, or nullopt when they
// differ in issuer or serial.
std::optional<AddOutcome> compareForAddNewer(X509* candidate, const std::string& storedDer) {
  // A stored DER that does not parse never matches, so it is neither replaced nor kept.
  X509Ptr stored = certificateFromDer(storedDer);
  if (!stored ||
      X509_NAME_cmp(X509_get_issuer_name(stored.get()), X509_get_issuer_name(candidate)) != 0 ||
      ASN1_INTEGER_cmp(X509_get0_serialNumber(stored.get()), X509_get0_serialNumber(candidate)) !=
          0) {
    return std::nullopt;
  }
  // Only a strictly later notBefore replaces; an equal one keeps the stored certificate.
  const bool newer =
      ASN1_TIME_compare(X509_get0_notBefore(candidate), X509_get0_notBefore(stored.get())) > 0;
  return newer ? AddOutcome::kReplaced : AddOutcome::kKept;
}

// The index key of a certificate: its serial number's sign and bytes ("" when the DER is
// not a certificate).
std::string serialKey(X509* cert) {
  const ASN1_INTEGER* serial = X509_get0_serialNumber(cert);
  if (serial == nullptr) return std::string();
  // The ASN.1 type carries the sign, so serials 5 and -5 fall into different buckets.
  return std::to_string(ASN1_STRING_type(serial)) + ":" +
         std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(serial)),
                     static_cast<size_t>(ASN1_STRING_length(serial)));
}

std::string serialKeyOfDer(const std::string& der) {
  X509Ptr cert = certificateFromDer(der);
  return cert ? serialKey(cert.get()) : std::string();
}

}  // namespace

AddNewerDecision decideAddNewer(const std::vector<StoredCert>& existing,
                                const std::string& candidateDer) {
  X509Ptr candidate = certificateFromDer(candidateDer);
  // An unparsable candidate gets the default decision, kFailed at index 0.
  if (!candidate) return {};
  for (size_t i = 0; i < existing.size(); ++i) {
    if (std::optional<AddOutcome> outcome = compareForAddNewer(candidate.get(), existing[i].der)) {
      return {*outcome, i};
    }
  }
  return {AddOutcome::kAdded, existing.size()};
}

void AddNewerIndex::rebuild(const std::vector<StoredCert>& certs) {
  bySerial_.clear();
  serialAt_.clear();
  for (size_t i = 0; i < certs.size(); ++i) put(i, certs[i].der);
}

void AddNewerIndex::put(size_t position, const std::string& der) {
  auto old = serialAt_.find(position);
  if (old != serialAt_.end()) {
    // Taking a position out of its old bucket first keeps each position in exactly one bucket when
    // a certificate is replaced by one with another serial. An emptied bucket is erased.
    std::vector<size_t>& positions = bySerial_[old->second];
    std::erase(positions, position);
    if (positions.empty()) bySerial_.erase(old->second);
  }
  const std::string key = serialKeyOfDer(der);
  serialAt_[position] = key;
  std::vector<size_t>& positions = bySerial_[key];
  // Sorted insertion keeps positions ascending, so decide meets the same first match as
  // decideAddNewer's front-to-back scan.
  positions.insert(std::lower_bound(positions.begin(), positions.end(), position), position);
}

AddNewerDecision AddNewerIndex::decide(const std::function<const std::string&(size_t)>& derAt,
                                       const std::string& candidateDer) const {
  X509Ptr candidate = certificateFromDer(candidateDer);
  if (!candidate) return {};
  auto bucket = bySerial_.find(serialKey(candidate.get()));
  if (bucket != bySerial_.end()) {
    // The bucket only narrows by serial; compareForAddNewer still checks the issuer.
    for (size_t i : bucket->second) {
      if (std::optional<AddOutcome> outcome = compareForAddNewer(candidate.get(), derAt(i))) {
        return {*outcome, i};
      }
    }
  }
  // The count of indexed positions is the position a certificate appended at the end receives.
  return {AddOutcome::kAdded, serialAt_.size()};
}

bool takesKeyOf(const StoredCert& kept, const StoredCert& candidate) {
  // Identical DER is required, so a different certificate with the same issuer and serial never
  // lends its key.
  return !kept.hasKey() && candidate.hasKey() && kept.der == candidate.der;
}

std::string sha1Thumbprint(const std::string& der) {
  if (der.empty()) return std::string();
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(der.data()), der.size(), digest);
  std::string text;
  for (unsigned char byte : digest) {
    char hex[3];
    // Each of the 20 digest bytes becomes two upper-case digits, 40 in all.
    std::snprintf(hex, sizeof hex, "%02X", byte);
    text += hex;
  }
  return text;
}

AddOutcome MemoryCertStore::addNewer(const StoredCert& cert) {
  const AddNewerDecision decision =
      index_.decide([this](size_t i) -> const std::string& { return certs_[i].der; }, cert.der);
  switch (decision.outcome) {
    case AddOutcome::kAdded:
      certs_.push_back(cert);
      index_.put(certs_.size() - 1, cert.der);
      break;
    case AddOutcome::kReplaced:
      certs_[decision.index] = cert;
      index_.put(decision.index, cert.der);
      break;
    case AddOutcome::kKept: {
      // The kept certificate's DER stays the same and only key and friendly name come over, so the
      // index needs no update.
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
