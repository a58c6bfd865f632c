#ifndef VALO_DEPLOY_BROWSER_IDENTITY_H_
#define VALO_DEPLOY_BROWSER_IDENTITY_H_

#include <openssl/evp.h>

#include <string>
#include <vector>

#include "deploy/nss_database.h"

namespace valo {

// What a deployment puts into the browsers' databases for the certificate `certDer` of
// `key`: the key as PKCS#8, the intermediate CA certificates of its chain as far as `pool`
// (DER certificates) has them, without the self-issued root, and the nickname of
// `commonName`. The key part stays empty when the key cannot be encoded.
NssIdentity browserIdentity(EVP_PKEY* key, const std::string& certDer,
                            const std::vector<std::string>& pool, const std::string& commonName);

}  // namespace valo

#endif  // VALO_DEPLOY_BROWSER_IDENTITY_H_
