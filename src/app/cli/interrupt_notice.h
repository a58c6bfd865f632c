#ifndef VALO_APP_CLI_INTERRUPT_NOTICE_H_
#define VALO_APP_CLI_INTERRUPT_NOTICE_H_

namespace valo::cli {

// A text written to standard error when the program is ended by SIGINT, SIGTERM or SIGHUP
// while it is set, before the signal takes its default course: what the user must do
// about work the interruption leaves unfinished. `text` must live as long as the program
// (a string literal); nullptr clears it. The handlers are installed on the first call.
void setInterruptNotice(const char* text);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_INTERRUPT_NOTICE_H_
