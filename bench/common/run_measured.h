#ifndef VALO_BENCH_COMMON_RUN_MEASURED_H_
#define VALO_BENCH_COMMON_RUN_MEASURED_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace valo::bench {

// What one child process cost: its exit status (-1 when it did not exit normally), its
// wall time from the spawn to its end, and its peak resident set.
struct ChildUsage {
  int status = -1;
  double ms = 0;
  long maxRssKiB = 0;
};

// Runs `words` (found on PATH) in `folder` with standard input from /dev/null and both
// outputs appended to `log`, and waits for it.
inline ChildUsage runMeasured(const std::vector<std::string>& words, const std::string& folder,
                              const std::string& log) {
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
  ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  ChildUsage usage;
  const auto started = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage resources{};
    if (::wait4(pid, &status, 0, &resources) == pid && WIFEXITED(status)) {
      usage.status = WEXITSTATUS(status);
    }
    usage.maxRssKiB = resources.ru_maxrss;
  }
  usage.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  ::posix_spawn_file_actions_destroy(&actions);
  return usage;
}

}  // namespace valo::bench

#endif  // VALO_BENCH_COMMON_RUN_MEASURED_H_
