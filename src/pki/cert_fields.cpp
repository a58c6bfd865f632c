/*
 * Reads only the leading fields of a DER X.509 certificate: its serial, issuer, validity dates and
 * subject. It walks the TBSCertificate one element at a time with readElement and decodes each
 * field through OpenSSL's d2i functions from that element's own bytes. Extensions and the outer
 * signature are never read. Any element that is missing or has the wrong tag gives nullopt at
 * once, and a field that fails to decode gives nullopt after the walk.
 */
#include "pki/cert_fields.h"

namespace valo {
namespace {

// One DER element: where it starts (tag), where its content starts, where it ends.
struct Element {
  const unsigned char* start = nullptr;
  const unsigned char* content = nullptr;
  const unsigned char* end = nullptr;
  int tag = 0;
  int tagClass = 0;

  // The size counts the header as well as the content, because the d2i calls parse from `start`.
  long size() const { return static_cast<long>(end - start); }
};

// Reads the element at `cursor` (which moves past it); false when there is none.
bool readElement(const unsigned char*& cursor, const unsigned char* limit, Element& element) {
  // Reaching the limit means there is no further element, which ends the walk inside any
  // container.
  if (cursor >= limit) return false;
  element.start = cursor;
  long length = 0;
  const int flags = ASN1_get_object(&cursor, &length, &element.tag, &element.tagClass,
                                    static_cast<long>(limit - cursor));
  if ((flags & 0x80) != 0 || (flags & 0x01) != 0) return false;  // error, indefinite length
  element.content = cursor;
  // ASN1_get_object has already moved `cursor` past the tag and length, so adding the length lands
  // on the next sibling; nested content is walked by resetting `cursor` to `content`.
  cursor += length;
  element.end = cursor;
  return true;
}

bool isUniversal(const Element& element, int tag) {
  return element.tagClass == V_ASN1_UNIVERSAL && element.tag == tag;
}

}  // namespace

std::optional<CertFields> readCertFields(std::string_view der) {
  const unsigned char* cursor = reinterpret_cast<const unsigned char*>(der.data());
  const unsigned char* limit = cursor + der.size();
  Element certificate, tbs, element;
  if (!readElement(cursor, limit, certificate) || !isUniversal(certificate, V_ASN1_SEQUENCE)) {
    return std::nullopt;
  }
  // Only the TBS, the first element inside the certificate, is entered; the elements after it are
  // left unread.
  cursor = certificate.content;
  if (!readElement(cursor, certificate.end, tbs) || !isUniversal(tbs, V_ASN1_SEQUENCE)) {
    return std::nullopt;
  }
  cursor = tbs.content;
  // version [0] EXPLICIT, optional
  if (!readElement(cursor, tbs.end, element)) return std::nullopt;
  // The version is optional: when the first element is [0], the walk reads past it, and otherwise
  // (a v1 certificate) that first element is already the serial.
  if (element.tagClass == V_ASN1_CONTEXT_SPECIFIC && element.tag == 0 &&
      !readElement(cursor, tbs.end, element)) {
    return std::nullopt;
  }
  CertFields fields;
  // A separate pointer is needed because d2i advances its argument, while `cursor` must stay on
  // element boundaries.
  const unsigned char* at = element.start;
  if (!isUniversal(element, V_ASN1_INTEGER)) return std::nullopt;
  fields.serial.reset(d2i_ASN1_INTEGER(nullptr, &at, element.size()));
  // signature AlgorithmIdentifier
  if (!readElement(cursor, tbs.end, element) || !isUniversal(element, V_ASN1_SEQUENCE)) {
    return std::nullopt;
  }
  // The issuer has no tag check; an element that is not a Name leaves `fields.issuer` empty, and
  // the final check rejects it.
  if (!readElement(cursor, tbs.end, element)) return std::nullopt;
  at = element.start;
  fields.issuer.reset(d2i_X509_NAME(nullptr, &at, element.size()));
  Element validity;
  if (!readElement(cursor, tbs.end, validity) || !isUniversal(validity, V_ASN1_SEQUENCE)) {
    return std::nullopt;
  }
  // Validity is walked with its own cursor, so `cursor` has already moved past the whole sequence
  // in one step.
  const unsigned char* inner = validity.content;
  if (!readElement(inner, validity.end, element)) return std::nullopt;
  at = element.start;
  fields.notBefore.reset(d2i_ASN1_TIME(nullptr, &at, element.size()));
  if (!readElement(inner, validity.end, element)) return std::nullopt;
  at = element.start;
  fields.notAfter.reset(d2i_ASN1_TIME(nullptr, &at, element.size()));
  if (!readElement(cursor, tbs.end, element)) return std::nullopt;
  at = element.start;
  fields.subject.reset(d2i_X509_NAME(nullptr, &at, element.size()));
  // Decode failures are caught only here, after all the elements have been read; structural
  // failures returned earlier.
  if (!fields.serial || !fields.issuer || !fields.notBefore || !fields.notAfter ||
      !fields.subject) {
    return std::nullopt;
  }
  return fields;
}

}  // namespace valo
