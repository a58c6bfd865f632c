#ifndef VALO_PLATFORM_LINUX_FILE_REGISTRY_H_
#define VALO_PLATFORM_LINUX_FILE_REGISTRY_H_

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/registry_hive.h"
#include "platform/registry.h"

namespace valo::platform {

// The registry kept as one text file per root in `folder` (normally
// <state root>/registry): HKEY_CURRENT_USER.reg and HKEY_LOCAL_MACHINE.reg, in the syntax
// described in registry_hive.h and reg_file_syntax.h.
//
// Several processes may use the same folder at once. Every operation looks at the file
// first and reads it again only when it is not the file read last time (another inode,
// size or modification time), so each process sees the others' writes while a hive of
// many values is not parsed on every access. A write takes an advisory lock (flock on
// "<hive>.lock" beside the hive), looks at the file again, applies the change and replaces
// the file through a temporary file in the same folder that is synced and renamed into
// place; the folder is synced too before the write reports success. Temporary files that
// an interrupted earlier write left beside the hive are removed under the same lock. A write that
// fails at any step reports false and leaves the earlier file as it was. A hive file that exists
// but cannot be read makes reads answer "absent" and writes fail, so it is never overwritten
// unseen.
//
// Desktop folder: on first use this object gives HKEY_CURRENT_USER the value "Desktop"
// (REG_EXPAND_SZ) under "Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell
// Folders" when it is absent, as Windows always has it. Its text is "%USERPROFILE%\"
// followed by the last component of the XDG desktop folder (e.g. "%USERPROFILE%\Desktop"),
// the Windows form, so that readers which take the text after the last backslash find the
// folder's name.
class FileRegistry : public Registry {
 public:
  // `desktopFolderName` is the last component of the user's desktop folder (see
  // xdgDesktopFolderName); empty means no seeding.
  FileRegistry(std::string folder, std::string desktopFolderName);

  bool keyExists(RegistryRoot root, const std::string& key) override;
  bool createKey(RegistryRoot root, const std::string& key) override;
  std::optional<RegistryValue> queryValue(RegistryRoot root, const std::string& key,
                                          const std::string& name) override;
  bool setValue(RegistryRoot root, const std::string& key, const std::string& name,
                const RegistryValue& value) override;
  // All values in one replacement of the hive file.
  bool setValues(RegistryRoot root, const std::string& key, const NamedValues& values) override;
  std::vector<std::string> subKeys(RegistryRoot root, const std::string& key) override;
  bool deleteValue(RegistryRoot root, const std::string& key, const std::string& name) override;
  bool deleteKey(RegistryRoot root, const std::string& key) override;

  // The file that holds `root`.
  std::string hivePath(RegistryRoot root) const;

 private:
  enum class Change { kNone, kChanged, kFailed };

  // What identifies one version of a hive file: a write replaces the file (new inode).
  struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
  };
  struct CachedHive {
    FileStamp stamp;
    RegistryHive hive;
  };

  // The hive as stored now (empty when the file does not exist), read again only when the
  // file changed; null when it exists but cannot be read. Valid until the next call.
  RegistryHive* load(RegistryRoot root);
  static std::optional<FileStamp> stampOf(int fd);
  // Applies `change` to the stored hive under the lock and stores the result.
  template <typename ChangeFunction>
  bool update(RegistryRoot root, ChangeFunction change);
  bool store(RegistryRoot root, const RegistryHive& hive);
  void seedOnFirstUse(RegistryRoot root);

  std::string folder_;
  std::string desktopFolderName_;
  bool seedAttempted_ = false;
  std::optional<CachedHive> cache_[2];  // by RegistryRoot
};

}  // namespace valo::platform

#endif  // VALO_PLATFORM_LINUX_FILE_REGISTRY_H_
