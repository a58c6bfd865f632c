#ifndef VALO_PLATFORM_CERT_CHAIN_H_
#define VALO_PLATFORM_CERT_CHAIN_H_

#include <string>
#include <vector>

#include "platform/cert_store.h"

namespace valo::platform {

// The chain of a certificate: the certificate itself (DER), then its issuer, that one's
// issuer and so on, as far as issuers can be found in `pool`. An issuer is a certificate
// whose subject is the issuer name, whose key identifier fits the authority key
// identifier when both are present, and whose key verifies the signature. Trust and
// validity dates are not looked at and nothing is fetched from the network, so an
// untrusted or expired chain is returned too. The chain ends at a self-issued
// certificate or where no issuer is found; empty when `certDer` is not a certificate.
std::vector<std::string> buildCertChain(const std::string& certDer,
                                        const std::vector<std::string>& pool);

// The candidates for buildCertChain: the certificates of MY, CA and ROOT of `stores`
// (those that open), then those of the system CA bundle (`bundlePath`, PEM; empty for
// OpenSSL's default certificate file).
std::vector<std::string> chainCandidates(CertStores& stores, const std::string& bundlePath = "");

}  // namespace valo::platform

#endif  // VALO_PLATFORM_CERT_CHAIN_H_
