#ifndef VALO_GATEWAY_LAZY_CA_BUNDLE_H_
#define VALO_GATEWAY_LAZY_CA_BUNDLE_H_

#include <openssl/x509_vfy.h>

#include <string>

namespace valo {

// Makes the certificates of the PEM bundle file at `path` available to `store` the way
// OpenSSL's certificate folder is: a certificate is decoded and added only when a chain
// being verified asks for its subject. Reading every certificate of the system's bundle
// up front decodes each one's key, which cost a command that makes one request (a
// `valo-cli status`) more time than all its requests; indexing the bundle by subject
// costs a small part of that. false when the file cannot be read; the store is then
// unchanged.
bool addLazyCaBundle(X509_STORE* store, const std::string& path);

}  // namespace valo

#endif  // VALO_GATEWAY_LAZY_CA_BUNDLE_H_
