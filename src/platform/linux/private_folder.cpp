#include "platform/linux/private_folder.h"

#include <sys/stat.h>

#include "core/file_util.h"

namespace valo::platform {

bool ensurePrivateFolder(const std::string& folder) {
  for (size_t pos = folder.find(kPathSeparator, 1); pos != std::string::npos;
       pos = folder.find(kPathSeparator, pos + 1)) {
    ::mkdir(folder.substr(0, pos).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
  struct stat info;
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace valo::platform
