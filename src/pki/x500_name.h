#ifndef VALO_PKI_X500_NAME_H_
#define VALO_PKI_X500_NAME_H_

#include <openssl/x509.h>

#include <functional>
#include <string>

namespace valo {

// A distinguished name in the Windows X.500 text form (not OpenSSL's RFC 2253 form):
// components in encoded order joined by ", " (" + " inside a multi-valued RDN), the keys
// CN, OU, O, L, S, C, E, STREET, DC and "OID." + the dotted number for any other type;
// a value holding `,` `+` `=` `"` `<` `>` `#` `;` a line break, or leading or trailing
// blanks is written in double quotes with inner quotes doubled. Values are UTF-8.
// Example: "CN=Test CA, OU=Unit, O=Org, C=TW".
std::string x500NameText(const X509_NAME* name);

// The UTF-8 text of the first entry of type `nid`, or "" when there is none.
std::string firstNameEntryText(const X509_NAME* name, int nid);

// The simple display name: the subject's first CN, else OU, else O, else E, else the
// first e-mail address of the subject alternative names; at most 255 characters.
std::string simpleDisplayName(X509* cert);
// The same from the subject name, asking `altNameEmail` only when the name has none of
// the entries.
std::string simpleDisplayName(const X509_NAME* subject,
                              const std::function<std::string()>& altNameEmail);

}  // namespace valo

#endif  // VALO_PKI_X500_NAME_H_
