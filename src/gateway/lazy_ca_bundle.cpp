#include "gateway/lazy_ca_bundle.h"

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/x509.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/der_reader.h"
#include "core/pem_block.h"

namespace valo {
namespace {

struct NameFree {
  void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};

// One certificate of the bundle: its subject, decoded, and its block, decoded into a
// certificate only when asked for.
struct BundleEntry {
  std::unique_ptr<X509_NAME, NameFree> subject;
  PemBlock block;
  bool added = false;
};

struct Bundle {
  std::string path;
  std::mutex mutex;
  bool indexed = false;  // read once, when a chain first asks for a subject
  std::vector<BundleEntry> entries;
};

// The subject of the certificate in `der` (Certificate, tbsCertificate, optional version,
// serial number, signature algorithm, issuer, validity, subject), read without decoding
// the rest of the certificate. Null when the bytes are no certificate.
X509_NAME* subjectOf(const std::vector<unsigned char>& der) {
  const unsigned char* cursor = der.data();
  DerElement certificate;
  DerElement tbs;
  if (!readDerElement(cursor, der.data() + der.size(), certificate) || !certificate.constructed) {
    return nullptr;
  }
  cursor = certificate.contents;
  if (!readDerElement(cursor, certificate.end(), tbs) || !tbs.constructed) return nullptr;
  cursor = tbs.contents;
  DerElement field;
  // The version, when given, is the only context-specific field before the subject.
  const unsigned char* beforeVersion = cursor;
  if (!readDerElement(cursor, tbs.end(), field)) return nullptr;
  if (field.tagClass != V_ASN1_CONTEXT_SPECIFIC) cursor = beforeVersion;
  for (int skipped = 0; skipped < 4; ++skipped) {  // serial, signature, issuer, validity
    if (!readDerElement(cursor, tbs.end(), field)) return nullptr;
  }
  if (!readDerElement(cursor, tbs.end(), field) || field.tag != V_ASN1_SEQUENCE) return nullptr;
  const unsigned char* subject = field.start;
  return d2i_X509_NAME(nullptr, &subject, static_cast<long>(field.encodedLength()));
}

// Reads the subjects of the bundle's certificates. A chain anchored in a pinned
// certificate never asks, so a command that only talks to the gateway never reads the file.
void indexBundle(Bundle& bundle) {
  bundle.indexed = true;
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(bundle.path.c_str(), "r"), BIO_free);
  while (std::optional<PemBlock> block = readPemBlock(file.get())) {
    if (!isCertificateBlock(block->type)) continue;
    std::unique_ptr<X509_NAME, NameFree> subject(subjectOf(block->der));
    if (subject) bundle.entries.push_back({std::move(subject), std::move(*block)});
  }
}

// OpenSSL's lookup contract, as its certificate folder keeps it: the certificates found
// go into the store, and `result` borrows the store's own object (the caller takes its
// reference from it); a reference of the result's own would never be given back.
int getBySubject(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                 X509_OBJECT* result) {
  auto* bundle = static_cast<Bundle*>(X509_LOOKUP_get_method_data(lookup));
  if (bundle == nullptr || type != X509_LU_X509 || name == nullptr) return 0;
  X509_STORE* store = X509_LOOKUP_get_store(lookup);
  {
    std::lock_guard<std::mutex> lock(bundle->mutex);
    if (!bundle->indexed) indexBundle(*bundle);
    for (BundleEntry& entry : bundle->entries) {
      if (entry.added || X509_NAME_cmp(entry.subject.get(), name) != 0) continue;
      X509* cert = certificateOf(entry.block);
      // Every certificate of that subject goes into the store, where the verification
      // looks among them all for the one that issued the chain's certificate.
      if (cert != nullptr) X509_STORE_add_cert(store, cert);
      X509_free(cert);
      entry.added = true;
    }
  }
  ERR_clear_error();
  X509_STORE_lock(store);
  X509_OBJECT* held =
      X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
  X509* cert = held != nullptr ? X509_OBJECT_get0_X509(held) : nullptr;
  int found = 0;
  if (cert != nullptr && X509_OBJECT_set1_X509(result, cert) == 1) {
    X509_free(cert);  // borrowed: the store keeps the certificate alive
    found = 1;
  }
  X509_STORE_unlock(store);
  return found;
}

void freeBundle(X509_LOOKUP* lookup) {
  delete static_cast<Bundle*>(X509_LOOKUP_get_method_data(lookup));
  X509_LOOKUP_set_method_data(lookup, nullptr);
}

X509_LOOKUP_METHOD* lazyBundleMethod() {
  static X509_LOOKUP_METHOD* const method = [] {
    X509_LOOKUP_METHOD* made = X509_LOOKUP_meth_new("valo lazy CA bundle");
    if (made != nullptr) {
      X509_LOOKUP_meth_set_get_by_subject(made, &getBySubject);
      X509_LOOKUP_meth_set_free(made, &freeBundle);
    }
    return made;
  }();
  return method;
}

}  // namespace

bool addLazyCaBundle(X509_STORE* store, const std::string& path) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "r"), BIO_free);
  ERR_clear_error();
  if (!file || lazyBundleMethod() == nullptr) return false;
  X509_LOOKUP* lookup = X509_STORE_add_lookup(store, lazyBundleMethod());
  if (lookup == nullptr) return false;
  auto bundle = std::make_unique<Bundle>();
  bundle->path = path;
  X509_LOOKUP_set_method_data(lookup, bundle.release());
  return true;
}

}  // namespace valo
