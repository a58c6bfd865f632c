/*
 * Reads a secret either from the first line of a file or from the whole output of a shell command,
 * returning nullopt on any failure and, when failure is non-null, writing the reason there.
 */
#include "app/cli/secret_input.h"

#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

namespace valo::cli {

std::optional<std::string> readFirstLine(const std::string& path, std::string* failure) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  // An empty file still gives an empty line: getline fails at end of file, and eof() tells that
  // apart from a failed read.
  if (file && (std::getline(file, line) || file.eof())) {
    // A carriage return left by a CRLF line ending is dropped.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  // A folder opens as a stream and fails at the first read.
  const int error = errno;
  if (failure != nullptr) *failure = "cannot read " + path + ": " + std::strerror(error);
  return std::nullopt;
}

std::optional<std::string> commandOutput(const std::string& command, std::string* failure) {
  // popen runs the command through the shell; all of its standard output is kept, trailing newline
  // included.
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    if (failure != nullptr) *failure = "cannot run " + command + ": " + std::strerror(errno);
    return std::nullopt;
  }
  std::string output;
  char buffer[256];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  const int status = ::pclose(pipe);
  // The output counts only when the command exits normally with status 0.
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return output;
  if (failure != nullptr) {
    *failure =
        "the command " + command +
        (status == -1          ? std::string(" could not be waited for")
         : WIFSIGNALED(status) ? " was killed by signal " + std::to_string(WTERMSIG(status))
                               : " exited with status " + std::to_string(WEXITSTATUS(status)));
  }
  return std::nullopt;
}

}  // namespace valo::cli
