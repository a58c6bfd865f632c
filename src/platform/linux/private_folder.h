#ifndef VALO_PLATFORM_LINUX_PRIVATE_FOLDER_H_
#define VALO_PLATFORM_LINUX_PRIVATE_FOLDER_H_

#include <string>

namespace valo::platform {

// Creates `folder` and any missing folder above it with mode 0700; true when it exists
// as a folder afterwards.
bool ensurePrivateFolder(const std::string& folder);

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_PRIVATE_FOLDER_H_
