#ifndef VALO_CORE_SCRIPT_STRING_H_
#define VALO_CORE_SCRIPT_STRING_H_

#include <string>
#include <string_view>

namespace valo {

// `value` as the content of a JavaScript string literal in single or double quotes:
// backslash, both quotes, control characters, the two Unicode line separators and "</"
// are escaped, so that evaluating the literal yields exactly `value` and no outside text
// can end the literal or the page's script element.
std::string escapeScriptString(std::string_view value);

}  // namespace valo

#endif  // VALO_CORE_SCRIPT_STRING_H_
