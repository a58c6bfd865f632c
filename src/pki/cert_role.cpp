#include "pki/cert_role.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <memory>

namespace valo {
namespace {

struct SequenceFree {
  void operator()(ASN1_SEQUENCE_ANY* sequence) const {
    // Frees every element and then the stack itself.
    sk_ASN1_TYPE_pop_free(sequence, ASN1_TYPE_free);
  }
};
struct BasicConstraintsFree {
  void operator()(BASIC_CONSTRAINTS* constraints) const { BASIC_CONSTRAINTS_free(constraints); }
};

// The extension with the dotted OID, or null.
X509_EXTENSION* extensionByOid(X509* cert, const char* oid) {
  // With no_name set to 1, OBJ_txt2obj accepts only the numeric dotted form.
  std::unique_ptr<ASN1_OBJECT, decltype(&ASN1_OBJECT_free)> object(OBJ_txt2obj(oid, 1),
                                                                   ASN1_OBJECT_free);
  if (!object) return nullptr;
  // Starting from -1 returns the first occurrence; later duplicates are ignored.
  const int index = X509_get_ext_by_OBJ(cert, object.get(), -1);
  return index < 0 ? nullptr : X509_get_ext(cert, index);
}

// BasicConstraintsSyntax ::= SEQUENCE { subjectType BIT STRING, ... }
std::string oldConstraintsRole(X509_EXTENSION* extension) {
  const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(extension);
  const unsigned char* cursor = ASN1_STRING_get0_data(value);
  std::unique_ptr<ASN1_SEQUENCE_ANY, SequenceFree> sequence(
      d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, ASN1_STRING_length(value)));
  if (!sequence || sk_ASN1_TYPE_num(sequence.get()) < 1) return std::string();
  const ASN1_TYPE* subjectType = sk_ASN1_TYPE_value(sequence.get(), 0);
  if (subjectType->type != V_ASN1_BIT_STRING) return std::string();
  const ASN1_BIT_STRING* bits = subjectType->value.bit_string;
  if (ASN1_STRING_length(bits) != 1) return std::string();
  const unsigned char byte = ASN1_STRING_get0_data(bits)[0];
  // The CA bit is tested first, so a byte with both 0x80 and 0x40 gives "CA".
  if (byte & 0x80) return "CA";
  if (byte & 0x40) return "EE";
  return std::string();
}

}  // namespace

std::string certRole(X509* cert) {
  std::string role;
  if (X509_EXTENSION* old = extensionByOid(cert, "2.5.29.10")) {
    role = oldConstraintsRole(old);
  } else {
    std::unique_ptr<BASIC_CONSTRAINTS, BasicConstraintsFree> constraints(
        static_cast<BASIC_CONSTRAINTS*>(
            X509_get_ext_d2i(cert, NID_basic_constraints, nullptr, nullptr)));
    if (constraints) role = constraints->ca ? "CA" : "EE";
  }
  // Only names are compared; a CA issued under another key with the same name still counts as
  // ROOT.
  if (role == "CA" && X509_NAME_cmp(X509_get_issuer_name(cert), X509_get_subject_name(cert)) == 0) {
    role = "ROOT";
  }
  return role.empty() ? "EE" : role;
}

}  // namespace valo
