#include "core/der_reader.h"

#include <openssl/asn1.h>
#include <openssl/err.h>

namespace valo {

bool readDerElement(const unsigned char*& cursor, const unsigned char* end, DerElement& element) {
  if (cursor == nullptr || end <= cursor) return false;
  const unsigned char* contents = cursor;
  long length = 0;
  int tag = 0;
  int tagClass = 0;
  const int result = ASN1_get_object(&contents, &length, &tag, &tagClass, end - cursor);
  // 0x80: an error; 0x01: an indefinite length, which DER never uses.
  if ((result & 0x80) != 0 || (result & 0x01) != 0 || length < 0 || length > end - contents) {
    ERR_clear_error();
    return false;
  }
  element.tag = tag;
  element.tagClass = tagClass;
  element.constructed = (result & V_ASN1_CONSTRUCTED) != 0;
  element.start = cursor;
  element.contents = contents;
  element.length = static_cast<size_t>(length);
  cursor = contents + length;
  return true;
}

}  // namespace valo
