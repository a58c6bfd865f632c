#ifndef VALO_CORE_DER_READER_H_
#define VALO_CORE_DER_READER_H_

#include <cstddef>

namespace valo {

// One element of DER-encoded data, read without decoding what it holds.
struct DerElement {
  int tag = 0;
  int tagClass = 0;  // V_ASN1_UNIVERSAL, V_ASN1_CONTEXT_SPECIFIC, ...
  bool constructed = false;
  const unsigned char* start = nullptr;     // the element's first byte (its tag)
  const unsigned char* contents = nullptr;  // its contents
  size_t length = 0;                        // the contents' length
  const unsigned char* end() const { return contents + length; }
  size_t encodedLength() const { return static_cast<size_t>(end() - start); }
};

// Reads the element at `cursor` (which must end before `end`) and moves `cursor` past it.
// false, with `cursor` unchanged, when the bytes hold no whole definite-length element.
// For walking to one field of a structure (a certificate's subject, a public key's bits)
// where decoding the whole structure would cost far more than the field.
bool readDerElement(const unsigned char*& cursor, const unsigned char* end, DerElement& element);

}  // namespace valo

#endif  // VALO_CORE_DER_READER_H_
