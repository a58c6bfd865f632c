#ifndef VALO_PLATFORM_KEY_CONTAINERS_H_
#define VALO_PLATFORM_KEY_CONTAINERS_H_

#include <cstdint>
#include <optional>
#include <string>

namespace valo::platform {

// What the Windows program recorded about its key provider; kept as given.
inline constexpr const char* kEnhancedProviderName =
    "Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr uint32_t kProvRsaFull = 1;
inline constexpr uint32_t kAtKeyExchange = 1;

// A new container name: a random (version 4) UUID in its 36-character text form, upper
// case ("0F8E...-...."), or "" when no random bytes could be had.
std::string newKeyContainerName();

// Whether `name` has the form newKeyContainerName gives. Container names become file
// names, so no other name is ever used as one.
bool isKeyContainerName(const std::string& name);

// The current user's named RSA key containers. Each holds one exportable private key,
// kept as unencrypted PKCS#8 PEM text.
class KeyContainers {
 public:
  virtual ~KeyContainers() = default;

  // Creates the container `name` holding `privateKeyPem`. False when the name is not of
  // the program's form, the container exists already (it is never overwritten), or the
  // key cannot be stored.
  virtual bool create(const std::string& name, const std::string& privateKeyPem) = 0;

  // The key of container `name`, or nullopt when there is no such container.
  virtual std::optional<std::string> read(const std::string& name) = 0;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_KEY_CONTAINERS_H_
