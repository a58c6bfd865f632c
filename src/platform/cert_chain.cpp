/*
 * Builds a certificate chain from DER certificates and gathers the candidates it searches.
 * chainCandidates pools the certificates of three system stores, followed by those of a PEM
 * bundle. buildCertChain parses that pool once and repeatedly takes the first unused certificate
 * that issued the current link, so pool order decides which of several issuers wins.
 */
#include "platform/cert_chain.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <memory>

#include "core/openssl_ptr.h"

namespace valo::platform {
namespace {

constexpr size_t kMaxChainLength = 16;

// An issuer passes only when X509_check_issued accepts the names and key identifiers and the
// subject's signature verifies. A missing public key fails.
bool issued(X509* issuer, X509* subject) {
  // Names and key identifiers; then the signature itself.
  if (X509_check_issued(issuer, subject) != X509_V_OK) return false;
  EVP_PKEY* key = X509_get0_pubkey(issuer);
  return key != nullptr && X509_verify(subject, key) == 1;
}

}  // namespace

std::vector<std::string> buildCertChain(const std::string& certDer,
                                        const std::vector<std::string>& pool) {
  std::vector<std::string> chain;
  X509Ptr current = certificateFromDer(certDer);
  if (!current) return chain;
  chain.push_back(certDer);
  std::vector<X509Ptr> candidates;
  for (const std::string& der : pool) candidates.push_back(certificateFromDer(der));

  // The walk stops at sixteen links, at a certificate whose subject equals its issuer, or when no
  // issuer is found.
  while (chain.size() < kMaxChainLength &&
         X509_NAME_cmp(X509_get_subject_name(current.get()), X509_get_issuer_name(current.get())) !=
             0) {
    size_t found = pool.size();
    for (size_t i = 0; i < pool.size() && found == pool.size(); ++i) {
      if (!candidates[i]) continue;
      bool seen = false;
      // A pool entry already in the chain is skipped by DER equality, so cross-issued certificates
      // cannot loop.
      for (const std::string& link : chain) seen = seen || link == pool[i];
      if (!seen && issued(candidates[i].get(), current.get())) found = i;
    }
    if (found == pool.size()) break;
    chain.push_back(pool[found]);
    // The moved-out candidate is left null, so later rounds skip it too.
    current = std::move(candidates[found]);
  }
  return chain;
}

std::vector<std::string> chainCandidates(CertStores& stores, const std::string& bundlePath) {
  std::vector<std::string> pool;
  for (const char* name : {"MY", "CA", "ROOT"}) {
    std::unique_ptr<CertStore> store = stores.openSystemStore(name);
    if (!store) continue;
    for (StoredCert& cert : store->certificates()) pool.push_back(std::move(cert.der));
  }
  const std::string bundle = bundlePath.empty() ? X509_get_default_cert_file() : bundlePath;
  BioPtr file(BIO_new_file(bundle.c_str(), "r"));
  // A bundle that cannot be opened adds nothing. Reading stops at the first entry that is not a
  // certificate, end of file included, and the error that stop leaves on OpenSSL's queue is
  // cleared below.
  while (file) {
    X509Ptr cert(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
    if (!cert) break;
    pool.push_back(certificateDer(cert.get()));
  }
  ERR_clear_error();
  return pool;
}

}  // namespace valo::platform
