#ifndef VALO_APP_CLI_AGREEMENT_TEXT_H_
#define VALO_APP_CLI_AGREEMENT_TEXT_H_

#include <string>

namespace valo::cli {

// The terms of an agreement page as terminal text: the content of its element of class
// "terms", one line per table row or paragraph, tags removed, the common character
// entities decoded and each link's address in brackets after its text. "" when the page
// has no such element.
std::string agreementTextFromPage(const std::string& html);

// The terms of the agreement the window shows, as terminal text.
std::string agreementText();

}  // namespace valo::cli

#endif  // VALO_APP_CLI_AGREEMENT_TEXT_H_
