#ifndef VALO_PKI_KEY_REQUEST_H_
#define VALO_PKI_KEY_REQUEST_H_

#include <string>

#include "platform/clock.h"
#include "platform/key_containers.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace valo {

// A new key pair's certificate request: the DER PKCS#10 request as one line of Base64
// (no armour, no line breaks) and, for a key held in memory, the private key as
// unencrypted PKCS#8 PEM. On failure both texts are empty.
struct KeyRequest {
  int code = 0;
  std::string request;
  std::string privateKeyPem;
};

// A key pair in a new key container (named by newKeyContainerName) and its request:
// subject one RDN with countryName (2.5.4.6) = `value` as BMPString, SHA-1 with RSA, no
// attributes. Writes the KeyRecord of the container (its failure is not reported).
// Codes: 1 subject not encodable, 52801 no container, 52803 key generation, 52805 public
// key, 52807 signing, 52809 empty Base64. The private-key text stays empty.
KeyRequest createCspKeyRequest(platform::Registry& registry, platform::Clock& clock,
                               platform::KeyContainers& keys, const std::string& value,
                               int keyBits);

// A key pair in memory (public exponent 65537) and its request: subject CN = `cn` as
// single-byte text, SHA-1 with RSA, no attributes. Codes: 52701 empty CN (no key is
// made), 52703, 52705, 52707 key generation, 52709, 52711 signing, 1 an output empty.
KeyRequest createRsaKeyRequest(const std::string& cn, int keyBits);

// createRsaKeyRequest, then the private key into "<folder>/<local time>.p8"
// ("%04d%02d%02d%02d%02d%02d%03d.p8"; "-1", "-2", ... before the extension when a key of
// the same millisecond is already there), mode 0600, creating missing folders. A key that
// cannot be written is a failure: the file helper's code (53301, 53303) after its message,
// with no request.
KeyRequest createP8KeyRequest(platform::Ui& ui, platform::Clock& clock, const std::string& cn,
                              int keyBits, const std::string& folder);

}  // namespace valo

#endif  // VALO_PKI_KEY_REQUEST_H_
