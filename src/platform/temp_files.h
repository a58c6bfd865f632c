#ifndef VALO_PLATFORM_TEMP_FILES_H_
#define VALO_PLATFORM_TEMP_FILES_H_

#include <optional>
#include <string>

namespace valo::platform {

// The temporary folder ($TMPDIR, default /tmp), without a trailing separator.
std::string tempFolder();

// Creates a new empty file in the temporary folder whose name starts with `prefix`
// (mkstemp) and returns its path, or nullopt on failure.
std::optional<std::string> createTempFile(const std::string& prefix);

// As createTempFile, for a file that will hold a key: in `<stateRoot>/tmp` (created
// 0700 when missing), never in the shared temporary folder. The file is 0600.
std::optional<std::string> createPrivateTempFile(const std::string& stateRoot,
                                                 const std::string& prefix);

// `<stateRoot>/downloads`, created 0700 when missing: downloads the program keeps for
// the user go there, never into the shared temporary folder. "" when it cannot be made.
std::string privateDownloadFolder(const std::string& stateRoot);

}  // namespace valo::platform

#endif  // VALO_PLATFORM_TEMP_FILES_H_
