#ifndef VALO_PKI_PFX_FILE_H_
#define VALO_PKI_PFX_FILE_H_

#include <openssl/asn1.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>

#include "core/param_map.h"

namespace valo {

// Writes a PFX file from an issued certificate and its private key. `certText` is Base64
// of a DER certificate or of a DER PKCS#7 message: from a message the end entity is the
// first certificate with basic constraints and the CA flag off, the others go in beside
// it (with none such, the last one is the end entity and every certificate goes in
// beside it). `keyPem` is a PEM private key; the friendly name is the subject's first CN.
// The file is written in the program's one PFX format (platform/pkcs12.h) through a
// temporary file renamed into place, mode 0600, missing folders created.
// Codes: 52101 empty certificate text, 1 empty key text, 52105 empty path, 52109
// certificate text unreadable, 52111 the key text is not a private key or not the
// certificate's key (nothing is written), 52113 the file cannot be written.
int writePfxFile(const std::string& certText, const std::string& keyPem, const std::string& path,
                 const std::string& password);

// Whether a PFX may be saved at `path`: nothing is there yet, or a PKCS#12 file or an
// empty file is. Any
// other file (a document, a key, a program's settings) is never replaced by PFX bytes.
bool mayBeReplacedByPfx(const std::string& path);

// 0 when the file opens as a PFX whose MAC verifies with the password and whose
// certificate can be read; 52201 unreadable file (or one whose iteration counts are past
// platform::kMaxPfxIterations), 52203 not a PFX or wrong password,
// 52403 the content cannot be decrypted.
int checkPfxFile(const std::string& path, const std::string& password);

// Fills `cn`, `certUserId`, `ou`, `o` (from the subject), `serial`, `notBefore`,
// `notAfter` (asn1TimeText) and `issuer` ("CN=" the issuer's CN, then ", OU=", ", O=",
// ", L=", ", S=", ", C=" with the values the issuer has). 52403 when the PFX cannot be
// parsed with the password.
int readPfxInfo(PKCS12* pfx, const std::string& password, ParamMap& map);

// A UTCTime or GeneralizedTime as local time "%Y%m%d%H%M%S". A UTCTime's two-digit year
// is always 20xx (491231235959Z is in 2049, 500101000000Z in 2050). "" for another type,
// a text that does not start with the digits, or a year not after 1900.
std::string asn1TimeText(const ASN1_TIME* time);

// The UTF-8 text of the first entry of type `nid` in the name, or "".
std::string nameEntryText(const X509_NAME* name, int nid);

// Signs `data` with the PFX's key: PKCS#7 SignedData, SHA-1, content attached, signer's
// certificate included, no attributes; `der` gets the DER message. Codes: 52601 the PFX
// does not open with the password, 52603 no key or a key of another certificate, 52605
// signing failed.
int signWithPfx(PKCS12* pfx, const std::string& password, std::string_view data, std::string& der);

}  // namespace valo

#endif  // VALO_PKI_PFX_FILE_H_
