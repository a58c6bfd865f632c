#include "pki/cert_role.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_certs.h"

namespace valo {
namespace {

using Constraints = test::CertOptions::Constraints;

// The old basic constraints (2.5.29.10): SEQUENCE { subjectType BIT STRING } with one byte.
std::string oldConstraints(unsigned char subjectType) {
  return std::string("\x30\x04\x03\x02\x00", 5) + static_cast<char>(subjectType);
}

TEST(CertRoleTest, RoleFollowsTheConstraintsAndTheNames) {
  struct Case {
    const char* what;
    Constraints constraints;
    bool selfIssued;
    std::string oldExtension;  // empty: none
    const char* role;
  };
  // Wherever the old extension is present, it decides over the new CA flag: the end-entity bit,
  // neither bit, or an undecodable value all give EE beside a CA flag. Self-issued without a CA
  // flag stays EE.
  const Case cases[] = {
      {"no basic constraints", Constraints::kNone, false, "", "EE"},
      {"end entity", Constraints::kEndEntity, false, "", "EE"},
      {"self-issued CA", Constraints::kCa, true, "", "ROOT"},
      {"CA under another CA", Constraints::kCa, false, "", "CA"},
      {"self-issued without CA flag", Constraints::kEndEntity, true, "", "EE"},
      {"old form, CA bit", Constraints::kNone, false, oldConstraints(0x80), "CA"},
      {"old form, CA bit, self-issued", Constraints::kNone, true, oldConstraints(0x80), "ROOT"},
      {"old form, end-entity bit", Constraints::kCa, false, oldConstraints(0x40), "EE"},
      {"old form, neither bit, beside a CA flag", Constraints::kCa, false, oldConstraints(0x20),
       "EE"},
      {"old form undecodable, beside a CA flag", Constraints::kCa, false, "\x05\x00", "EE"},
  };
  for (const Case& c : cases) {
    test::CertOptions options;
    options.subject = {{"CN", "Subject"}};
    options.issuer = c.selfIssued ? test::NameEntries{} : test::NameEntries{{"CN", "Other"}};
    options.subjectKey = test::testKey(0);
    options.constraints = c.constraints;
    // An empty string means the case adds no old extension at all.
    if (!c.oldExtension.empty()) options.extensions.push_back({"2.5.29.10", c.oldExtension});
    X509Ptr cert = test::makeCert(options);
    EXPECT_EQ(certRole(cert.get()), c.role) << c.what;
  }
}

}  // namespace
}  // namespace valo
