#ifndef VALO_CORE_FILE_UTIL_H_
#define VALO_CORE_FILE_UTIL_H_

#include <optional>
#include <string>
#include <string_view>

namespace valo {

// The platform's path separator (where Windows writes a backslash).
inline constexpr char kPathSeparator = '/';

// A path template from outside (the gateway's settings, written for its Windows clients
// too) in this platform's form: every backslash becomes the separator, so "#userHome#\NOSK"
// names the folder NOSK in the home folder, never a name holding a backslash.
std::string withNativeSeparators(std::string text);

// `path` anchored the way a user of this machine expects: a leading "~/" is the home
// folder; a leading drive letter ("C:") is dropped; what is then still relative (a path
// that held "%VAR%" included) is taken inside `home`. An absolute path is kept; the empty
// text stays empty.
std::string anchoredAtHome(const std::string& path, const std::string& home);

// Whether `path` names `folder` or something inside it once both are normalised as text
// ("." and ".." resolved, doubled separators dropped; links are not followed). False for
// a relative path or an empty folder.
bool isInsideFolder(const std::string& path, const std::string& folder);

// The whole content of a file, or nullopt when it cannot be opened or read.
std::optional<std::string> readFileBytes(const std::string& path);

// Creates, from left to right, every folder that a prefix of `path` ending just before a
// separator names, mode 0700: what the program creates is the user's alone. Errors are ignored (the
// write that follows reports them).
void createParentFolders(const std::string& path);

enum class AtomicWriteResult { kOk, kOpenFailed, kWriteFailed };

// Writes `bytes` to a temporary file in the target's folder (a hidden unique name beside
// it), flushes it to disk, gives it `mode` (less the umask) and renames it over `path`, then
// syncs the folder; so the target is either the old file or the complete new one. When
// `path` is a symbolic link, the file it leads to is replaced and the link kept. An empty
// `bytes` writes an empty file. kOpenFailed when the temporary file cannot be created (a
// missing or unwritable folder, or a path that names no file); kWriteFailed when writing,
// syncing or renaming fails. On failure the temporary file is removed and an existing
// target is left untouched. Missing folders are not created (see createParentFolders).
AtomicWriteResult writeFileAtomically(const std::string& path, std::string_view bytes,
                                      unsigned mode = 0644);

// Removes the temporary files that writeFileAtomically(path, ...) calls left behind when
// they were interrupted (killed before the rename). Call it only while holding a lock that
// every writer of `path` holds, or it may take a running write's file away.
void removeInterruptedWrites(const std::string& path);

// The same for every file of `folder`: removes each temporary file a writeFileAtomically
// call into it left behind. The same caution applies: every writer into the folder must
// hold the lock the caller holds.
void removeInterruptedWritesIn(const std::string& folder);

}  // namespace valo

#endif  // VALO_CORE_FILE_UTIL_H_
