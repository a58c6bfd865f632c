#ifndef VALO_GATEWAY_LAZY_CA_BUNDLE_H_
#define VALO_GATEWAY_LAZY_CA_BUNDLE_H_

#include <openssl/x509_vfy.h>

#include <string>

namespace valo {

// Makes the certificates of the PEM bundle file at `path` available to `store` the way
// OpenSSL's certificate folder is: the file is read when a chain being verified first asks
// for a subject the store lacks, and a certificate is decoded and added only when its
// subject is asked for. Reading every certificate of the system's bundle up front decodes
// each one's key, which cost a command that makes one request (a `valo-cli status`) more
// time than all its requests. false when the file cannot be opened; the store is then
// unchanged.
bool addLazyCaBundle(X509_STORE* store, const std::string& path);

}  // namespace valo

#endif  // VALO_GATEWAY_LAZY_CA_BUNDLE_H_
