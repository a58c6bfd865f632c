#ifndef VALO_APP_CLI_TERMINAL_TEXT_H_
#define VALO_APP_CLI_TERMINAL_TEXT_H_

#include <string>
#include <string_view>

namespace valo::cli {

// `text` made safe to write to a terminal: every control character is shown as an escape
// ("\x1b" for ESC, "\x07" for BEL, "\r", "\n", "\t", "\x7f" for DEL, "\u009b" for a C1
// control written in UTF-8), so a value from a certificate or the gateway can neither
// send the terminal commands nor forge lines of output. With `keepLineBreaks`, line feeds
// and tabs pass as they are (for the program's own multi-line messages).
std::string terminalSafe(std::string_view text, bool keepLineBreaks = false);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_TERMINAL_TEXT_H_
