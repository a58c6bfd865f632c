/*
 * Renders X509 names as text and picks a short display name for a certificate. x500NameText walks
 * the name's entries in encoded order. It maps each attribute type to a key through keyOf and each
 * value to quoted UTF-8 through utf8Text. simpleDisplayName tries four subject attribute types in
 * turn, then falls back to the first e-mail of the subject alternative names, read lazily through
 * a callback. Every display name is cut to a character limit by firstCharacters.
 */
#include "pki/x500_name.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <memory>

namespace valo {
namespace {

// Counted in UTF-8 characters, not bytes, by firstCharacters.
constexpr size_t kMaxDisplayNameCharacters = 255;

// Types without a short key get their numeric form: the last argument 1 to OBJ_obj2txt forbids the
// long name, so an unmapped type prints as "OID." followed by digits and dots.
std::string keyOf(const ASN1_OBJECT* type) {
  switch (OBJ_obj2nid(type)) {
    case NID_commonName:
      return "CN";
    case NID_organizationalUnitName:
      return "OU";
    case NID_organizationName:
      return "O";
    case NID_localityName:
      return "L";
    case NID_stateOrProvinceName:
      return "S";
    case NID_countryName:
      return "C";
    case NID_pkcs9_emailAddress:
      return "E";
    case NID_streetAddress:
      return "STREET";
    case NID_domainComponent:
      return "DC";
    default:
      break;
  }
  char dotted[128];
  OBJ_obj2txt(dotted, sizeof dotted, type, 1);
  return std::string("OID.") + dotted;
}

// An empty string stands both for an empty value and for one that cannot be converted. The buffer
// comes from OpenSSL and is freed here after the copy.
std::string utf8Text(const ASN1_STRING* value) {
  unsigned char* utf8 = nullptr;
  const int length = ASN1_STRING_to_UTF8(&utf8, value);
  if (length < 0) return std::string();
  std::string text(reinterpret_cast<const char*>(utf8), static_cast<size_t>(length));
  OPENSSL_free(utf8);
  return text;
}

bool needsQuotes(const std::string& value) {
  if (value.empty()) return false;
  if (value.front() == ' ' || value.back() == ' ') return true;
  return value.find_first_of(",+=\"<>#;\n\r") != std::string::npos;
}

// Each inner quote is doubled: a"b,c becomes "a""b,c". A value without special characters comes
// back unchanged.
std::string quotedValue(const std::string& value) {
  if (!needsQuotes(value)) return value;
  std::string out = "\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// At most `limit` UTF-8 characters.
std::string firstCharacters(const std::string& text, size_t limit) {
  // Only lead bytes are counted, since continuation bytes have the top bits 10. Cutting at the
  // lead byte after the limit keeps multi-byte characters whole: with limit 2, "aéb" stops at the
  // byte of b and returns "aé".
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == limit) {
      return text.substr(0, i);
    }
  }
  return text;
}

struct GeneralNamesFree {
  void operator()(GENERAL_NAMES* names) const { GENERAL_NAMES_free(names); }
};

// Returns "" when the extension is absent or holds no e-mail entry. The decoded name stack is
// freed by the unique_ptr on every return.
std::string firstAltNameEmail(X509* cert) {
  std::unique_ptr<GENERAL_NAMES, GeneralNamesFree> names(
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr)));
  if (!names) return std::string();
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    if (name->type == GEN_EMAIL) return utf8Text(name->d.rfc822Name);
  }
  return std::string();
}

}  // namespace

std::string x500NameText(const X509_NAME* name) {
  std::string text;
  // X509_NAME_ENTRY_set gives the RDN an entry belongs to. Consecutive entries of one RDN share it
  // and are joined with " + ", while a new RDN starts with ", ".
  int previousSet = -1;
  for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
    const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
    const int set = X509_NAME_ENTRY_set(entry);
    if (i > 0) text += set == previousSet ? " + " : ", ";
    previousSet = set;
    text += keyOf(X509_NAME_ENTRY_get_object(entry)) + "=" +
            quotedValue(utf8Text(X509_NAME_ENTRY_get_data(entry)));
  }
  return text;
}

std::string firstNameEntryText(const X509_NAME* name, int nid) {
  const int index = X509_NAME_get_index_by_NID(name, nid, -1);
  if (index < 0) return std::string();
  return utf8Text(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

std::string simpleDisplayName(X509* cert) {
  // The lambda delays decoding the alternative names until the subject turns out to lack all four
  // attribute types.
  return simpleDisplayName(X509_get_subject_name(cert), [cert] { return firstAltNameEmail(cert); });
}

std::string simpleDisplayName(const X509_NAME* subject,
                              const std::function<std::string()>& altNameEmail) {
  for (int nid :
       {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
    // The list order sets the priority: a subject with both O and CN yields the CN, even when O
    // comes first in the name.
    if (X509_NAME_get_index_by_NID(subject, nid, -1) >= 0) {
      return firstCharacters(firstNameEntryText(subject, nid), kMaxDisplayNameCharacters);
    }
  }
  return firstCharacters(altNameEmail(), kMaxDisplayNameCharacters);
}

}  // namespace valo
