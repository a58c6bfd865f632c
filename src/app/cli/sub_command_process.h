#ifndef VALO_APP_CLI_SUB_COMMAND_PROCESS_H_
#define VALO_APP_CLI_SUB_COMMAND_PROCESS_H_

#include "app/cli/command_line.h"

namespace valo::cli {

// Runs a sub-command in this process on the standard streams: reads the files its options
// name and the password, checks the client version with the gateway, and runs it.
// Returns the exit status.
int runSubCommand(const CommandLine& commandLine);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_SUB_COMMAND_PROCESS_H_
