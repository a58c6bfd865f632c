/*
 * Makes a state root this process's own in a fixed order. Folder checks come first, then the lock,
 * then the temp cleanup, so the cleanup runs only while this process holds the lock. A failure at
 * any step writes one line to `err` and returns kExitFailed.
 */
#include "app/cli/state_root_claim.h"

#include <vector>

#include "app/cli/exit_status.h"

namespace valo::cli {

std::optional<int> claimStateRoot(const std::string& stateRoot, const std::string& keyFolder,
                                  std::ostream& err, std::optional<platform::StateRootLock>& lock) {
  std::vector<std::string> folders = platform::stateRootFolders(stateRoot);
  // The key folder is checked in the same pass as the state root's own folders, so a bad key
  // folder stops the command before the lock is taken.
  folders.push_back(keyFolder);
  if (std::optional<std::string> problem = platform::unsafeFolderProblem(folders)) {
    err << "valo-cli: " << *problem << '\n';
    return kExitFailed;
  }
  // On success the lock lives on in the caller's `lock` and is held for as long as the caller
  // keeps it.
  lock = platform::lockStateRootForWork(stateRoot);
  if (!lock) {
    // A problem with the lock file itself is reported in preference to the message that another
    // VALO is busy.
    if (std::optional<std::string> problem = platform::stateRootLockFileProblem(stateRoot)) {
      err << "valo-cli: " << *problem << '\n';
    } else {
      err << "valo-cli: another VALO is working in this home (" << stateRoot
          << "); try again when it has finished\n";
    }
    return kExitFailed;
  }
  platform::removeStaleTempFiles(stateRoot);
  return std::nullopt;
}

}  // namespace valo::cli
