#ifndef VALO_PLATFORM_LINUX_FILE_KEY_CONTAINERS_H_
#define VALO_PLATFORM_LINUX_FILE_KEY_CONTAINERS_H_

#include <string>

#include "platform/key_containers.h"

namespace valo::platform {

// Key containers as files "<folder>/<NAME>.pem" (normally <state root>/keys): the folder
// is created 0700, each key file 0600, written through a temporary file renamed into
// place.
class FileKeyContainers : public KeyContainers {
 public:
  explicit FileKeyContainers(std::string folder);

  bool create(const std::string& name, const std::string& privateKeyPem) override;
  std::optional<std::string> read(const std::string& name) override;

  const std::string& folder() const { return folder_; }

 private:
  std::string pathOf(const std::string& name) const;

  std::string folder_;
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_FILE_KEY_CONTAINERS_H_
