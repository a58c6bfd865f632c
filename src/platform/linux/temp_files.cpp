/*
 * Picks the folder for shared temporary files and creates new, uniquely named empty files in it or
 * in private folders under a caller-given state root. The shared folder comes from TMPDIR and
 * falls back to /tmp. Private subfolders must first pass ensurePrivateFolder. Each created file is
 * closed at once, so callers get only its path.
 */
#include "platform/temp_files.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>

#include "core/file_util.h"
#include "platform/linux/private_folder.h"

namespace valo::platform {

std::string tempFolder() {
  const char* value = std::getenv("TMPDIR");
  std::string folder = value != nullptr && value[0] != '\0' ? value : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

namespace {

// mkstemp in `folder`: a new file only we can read and write.
std::optional<std::string> createUniqueFile(const std::string& folder, const std::string& prefix) {
  std::string path = folder;
  // The root folder already ends in a separator, so none is added after "/".
  if (path != "/") path.push_back(kPathSeparator);
  path += prefix + "XXXXXX";
  // mkstemp replaces the six X's in place, so after it returns, path holds the real file name.
  const int fd = ::mkstemp(path.data());
  if (fd < 0) return std::nullopt;
  ::close(fd);
  return path;
}

}  // namespace

std::optional<std::string> createTempFile(const std::string& prefix) {
  return createUniqueFile(tempFolder(), prefix);
}

std::optional<std::string> createPrivateTempFile(const std::string& stateRoot,
                                                 const std::string& prefix) {
  const std::string folder = stateRoot + kPathSeparator + "tmp";
  if (!ensurePrivateFolder(folder)) return std::nullopt;
  return createUniqueFile(folder, prefix);
}

std::string privateDownloadFolder(const std::string& stateRoot) {
  const std::string folder = stateRoot + kPathSeparator + "downloads";
  return ensurePrivateFolder(folder) ? folder : std::string();
}

}  // namespace valo::platform
