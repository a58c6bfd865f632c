/*
 * Creates the folder with every missing parent, then checks with stat that a folder really stands
 * there.
 */
#include "platform/linux/private_folder.h"

#include <sys/stat.h>

#include "core/file_util.h"

namespace valo::platform {

bool ensurePrivateFolder(const std::string& folder) {
  createParentFolders(folder + kPathSeparator);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace valo::platform
