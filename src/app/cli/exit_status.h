#ifndef VALO_APP_CLI_EXIT_STATUS_H_
#define VALO_APP_CLI_EXIT_STATUS_H_

namespace valo::cli {

// Exit statuses of valo-cli.
inline constexpr int kExitRan = 0;
// The input could not be read, the version check failed, or an operation failed on this
// computer (a file, a key or a certificate store).
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitOutdated = 3;     // the gateway no longer accepts this client version
inline constexpr int kExitUnreachable = 4;  // the gateway could not be reached
inline constexpr int kExitRefused = 5;      // the gateway refused or failed the request
inline constexpr int kExitCancelled = 6;    // the user cancelled or declined
// check: a held certificate has fewer days left than the reminder threshold.
inline constexpr int kExitRenewalDue = 7;
// check: a held certificate has expired (and no newer one of its subject is held).
inline constexpr int kExitExpired = 8;

// True for the result codes of a request that never got a reply from the gateway.
bool isUnreachableCode(int code);

// The exit status of a sub-command that ends with the operation's result `code`.
int exitStatusForCode(int code);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_EXIT_STATUS_H_
