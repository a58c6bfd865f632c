#ifndef VALO_BENCH_COMMON_RUN_QUIETLY_H_
#define VALO_BENCH_COMMON_RUN_QUIETLY_H_

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace valo::bench {

// Runs a command found on PATH with its output (progress dots and all) thrown away, and
// waits for it; false unless it exits with 0. The comparison commands are timed with
// their process start, as a user would run them.
inline bool runQuietly(std::vector<std::string> words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t quiet;
  ::posix_spawn_file_actions_init(&quiet);
  ::posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  const bool ok =
      ::posix_spawnp(&pid, words[0].c_str(), &quiet, nullptr, argv.data(), environ) == 0 &&
      ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  ::posix_spawn_file_actions_destroy(&quiet);
  return ok;
}

}  // namespace valo::bench

#endif  // VALO_BENCH_COMMON_RUN_QUIETLY_H_
