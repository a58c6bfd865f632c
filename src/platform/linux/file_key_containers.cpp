/*
 * Stores each private key as a PEM file in one folder, named after its container, and reads keys
 * back by name; invalid names, empty keys and names already in use are refused.
 */
#include "platform/linux/file_key_containers.h"

#include <sys/stat.h>

#include <utility>

#include "core/file_util.h"
#include "platform/linux/private_folder.h"

namespace valo::platform {

FileKeyContainers::FileKeyContainers(std::string folder) : folder_(std::move(folder)) {}

std::string FileKeyContainers::pathOf(const std::string& name) const {
  return folder_ + kPathSeparator + name + ".pem";
}

bool FileKeyContainers::create(const std::string& name, const std::string& privateKeyPem) {
  if (!isKeyContainerName(name) || privateKeyPem.empty() || !ensurePrivateFolder(folder_)) {
    return false;
  }
  struct stat info;
  // lstat counts any entry under the name as taken, including a symlink whose target is missing,
  // so such a link is not written through.
  if (::lstat(pathOf(name).c_str(), &info) == 0) return false;  // never overwrite a key
  return writeFileAtomically(pathOf(name), privateKeyPem, 0600) == AtomicWriteResult::kOk;
}

std::optional<std::string> FileKeyContainers::read(const std::string& name) {
  // A name that fails isKeyContainerName answers nullopt without any file being looked up.
  if (!isKeyContainerName(name)) return std::nullopt;
  return readFileBytes(pathOf(name));
}

}  // namespace valo::platform
