#ifndef VALO_APP_CLI_SECRET_INPUT_H_
#define VALO_APP_CLI_SECRET_INPUT_H_

#include <optional>
#include <string>

namespace valo::cli {

// The first line of the file at `path` without its line end (a carriage return included);
// nullopt when the file cannot be read, with `failure` (when given) saying why.
std::optional<std::string> readFirstLine(const std::string& path, std::string* failure = nullptr);

// The whole standard output of `command` run by /bin/sh; nullopt when it cannot be started
// or does not exit with status 0, with `failure` (when given) naming the command and its
// status.
std::optional<std::string> commandOutput(const std::string& command,
                                         std::string* failure = nullptr);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_SECRET_INPUT_H_
