#ifndef VALO_APP_STARTUP_CHECK_H_
#define VALO_APP_STARTUP_CHECK_H_

#include <functional>
#include <string>

#include "session/context.h"

namespace valo {

// Asks the front end to close the program. It must not block; asking twice is harmless.
using CloseProgram = std::function<void()>;

// The code of checkClientVersion when the gateway no longer accepts this client.
inline constexpr int kClientVersionOutdated = 53705;

// Shown when the version check fails for any reason but an outdated client.
extern const char kVersionCheckFailedText[];

// Asks the gateway whether it still accepts this client (`checkVersion`, RSA envelope,
// `version` = "1.3"). Returns 0 when `rtnCode` is exactly "0"; 53701 when the post fails;
// 53703 when the reply cannot be read; 53705 for any other `rtnCode`. `message` is the
// error text of the code.
int checkClientVersion(Context& context, std::string& message);

// The check run once before the page is shown. It removes the retired executable of an
// earlier update (up to 20 tries 500 ms apart), then checks the version:
//  - accepted: nothing more; the program starts normally;
//  - outdated (53705): announces the update, downloads `app.dlUrl` into the ".new" file,
//    makes sure it is a program of this machine that starts (an ELF executable like the
//    running one that answers "--version" within 5 s; otherwise it is removed and the
//    user is given the download address), swaps it in (see swapInUpdate: the old program
//    stays as ".dpc", the new one takes its path in one step), starts the new program
//    detached and closes this one; a new program that cannot be started is replaced by
//    the ".dpc" copy again. Each failure is shown and closes the program, with a working
//    executable left at its path;
//  - any other failure: shows the version-check message and closes the program.
// Every message box has an OK button only; every wait goes through the context's clock.
// Returns the version-check code. It is checkBeforeStart followed by answerStartupCheck.
int runStartupCheck(Context& context, const CloseProgram& closeProgram);

// The check's first half, which shows nothing unless the network fails (the connection's
// error box): removes the retired executable and asks the gateway. The window runs it
// beside its loading page. Returns the version-check code.
int checkBeforeStart(Context& context);

// The check's second half, for the code checkBeforeStart returned: nothing when the
// version was accepted, the update when it is outdated, the version-check message and a
// close for any other failure.
void answerStartupCheck(Context& context, int versionCheck, const CloseProgram& closeProgram);

}  // namespace valo

#endif  // VALO_APP_STARTUP_CHECK_H_
