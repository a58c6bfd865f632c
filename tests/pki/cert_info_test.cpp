/*
 * Tests the certificate text helpers and the search over a store. It covers turning X.500 names
 * into Windows-style text, filling a ParamMap from a certificate or from its DER bytes, and
 * reading single elements back out of name text. It also covers matching search criteria against
 * such maps and finding a certificate in a file-backed MY store by issuer text and serial. Every
 * certificate is built on the fly by certWith over the same test key, so only names, serials and
 * extensions differ between them. The store fixture adds three certificates in a fixed order, and
 * the search tests check which of them wins when several match.
 */
#include "pki/cert_info.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/openssl_ptr.h"
#include "core/text_util.h"
#include "pki/cert_search.h"
#include "pki/x500_name.h"
#include "platform/linux/file_cert_store.h"
#include "support/temp_home.h"
#include "support/test_certs.h"

namespace valo {
namespace {

// Every certificate made here uses test key 0 as its subject key; tests that do not care about the
// issuer pass an empty list, and the serial defaults to "01".
X509Ptr certWith(const test::NameEntries& subject, const test::NameEntries& issuer,
                 const std::string& serialHex = "01") {
  test::CertOptions options;
  options.subject = subject;
  options.issuer = issuer;
  options.subjectKey = test::testKey(0);
  options.serialHex = serialHex;
  return test::makeCert(options);
}

// Only the DER is filled in, so the stored entries carry no friendly name and no key link.
platform::StoredCert stored(X509* cert) {
  platform::StoredCert entry;
  entry.der = certificateDer(cert);
  return entry;
}

// The cases check several rules. Attribute order is kept as given. ST, emailAddress and street get
// the short labels S, E and STREET, while serialNumber falls back to OID.2.5.4.5. Values with a
// comma, a quote, a leading space or any of +=;#<> are quoted, and inner quotes are doubled. UTF-8
// text passes through unchanged, and an empty name gives empty text.
TEST(X500NameTest, WindowsTextForm) {
  struct Case {
    test::NameEntries entries;
    const char* text;
  };
  const Case cases[] = {
      {{{"CN", "Test CA"}, {"OU", "Unit"}, {"O", "Org"}, {"C", "TW"}},
       "CN=Test CA, OU=Unit, O=Org, C=TW"},
      {{{"C", "TW"},
        {"ST", "Taiwan"},
        {"L", "Taipei"},
        {"emailAddress", "a@b.tw"},
        {"street", "Road 1"},
        {"DC", "tw"},
        {"serialNumber", "42"}},
       "C=TW, S=Taiwan, L=Taipei, E=a@b.tw, STREET=Road 1, DC=tw, OID.2.5.4.5=42"},
      {{{"CN", "Chen, Mei"}, {"O", "say \"hi\""}, {"OU", " padded"}, {"OU", "a+b=c;#<>"}},
       "CN=\"Chen, Mei\", O=\"say \"\"hi\"\"\", OU=\" padded\", OU=\"a+b=c;#<>\""},
      {{{"CN", "王小明"}}, "CN=王小明"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The empty case is tested on a freshly made X509_NAME instead of the subject, so its
    // certificate only gets a placeholder CN.
    X509Ptr cert = certWith(c.entries.empty() ? test::NameEntries{{"CN", "x"}} : c.entries, {});
    X509_NAME* name = c.entries.empty() ? X509_NAME_new() : X509_get_subject_name(cert.get());
    EXPECT_EQ(x500NameText(name), c.text);
    // Only the freshly allocated name is freed here; a subject name obtained from the certificate
    // stays owned by the certificate.
    if (c.entries.empty()) X509_NAME_free(name);
  }
  // A multi-valued RDN joins its values with " + ".
  X509NamePtr multi(X509_NAME_new());
  X509_NAME_add_entry_by_txt(multi.get(), "O", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Org"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(multi.get(), "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("A"), -1, -1, 0);
  // A set argument of -1 adds OU to the same RDN as the CN just before it, while the 0 passed for
  // O and CN starts a new RDN each time; hence "CN=A + OU=B" after "O=Org".
  X509_NAME_add_entry_by_txt(multi.get(), "OU", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("B"), -1, -1, -1);
  EXPECT_EQ(x500NameText(multi.get()), "O=Org, CN=A + OU=B");
}

// The validity times come out in local time: under Asia/Taipei they end in 080000, while the same
// times under UTC (see the MY-store test) end in 000000.
TEST(DescribeCertTest, FillsTheMapFromTheCertificate) {
  const test::ScopedTimeZone taipei("Asia/Taipei");
  X509Ptr cert =
      certWith({{"C", "TW"}, {"O", "Subject Org"}, {"OU", "People"}, {"CN", "A123456789-00"}},
               {{"CN", "Test CA"}, {"OU", "Unit"}, {"O", "Org"}, {"C", "TW"}}, "0A1B");
  // Keys that describeCert writes are overwritten ("serial" goes from "old" to "A1B", the serial
  // 0A1B without its leading zero), and any other key such as "other" is kept.
  ParamMap map{{"serial", "old"}, {"other", "kept"}};
  EXPECT_EQ(describeCert(cert.get(), map), 0);
  EXPECT_EQ(map, (ParamMap{{"other", "kept"},
                           {"serial", "A1B"},
                           {"cn", "A123456789-00"},
                           {"notBefore", "20240101080000"},
                           {"notAfter", "20340101080000"},
                           {"subject", "C=TW, O=Subject Org, OU=People, CN=A123456789-00"},
                           {"issuer", "CN=Test CA, OU=Unit, O=Org, C=TW"},
                           {"issuer_cn", "Test CA"},
                           {"issuer_ou", "Unit"},
                           {"issuer_o", "Org"},
                           {"issuer_c", "TW"},
                           {"ou", "People"},
                           {"o", "Subject Org"},
                           {"c", "TW"}}));
}

TEST(DescribeCertTest, SerialAndDisplayName) {
  // Leading zero digits are dropped ("000A1B" gives "A1B"), and a zero serial gives empty text
  // rather than "0".
  EXPECT_EQ(serialText(certWith({{"CN", "x"}}, {}, "000A1B").get()), "A1B");
  EXPECT_EQ(serialText(certWith({{"CN", "x"}}, {}, "0").get()), "");
  // Sixteen bytes in full; a high first bit keeps the sign byte out of the text's front.
  EXPECT_EQ(serialText(certWith({{"CN", "x"}}, {}, "80112233445566778899AABBCCDDEEFF").get()),
            "80112233445566778899AABBCCDDEEFF");
  // With no CN, the name falls back to OU before O, and to O before C. An email address alone is
  // used as it is, and a CN is cut to 255 characters (300 'x' give 255).
  EXPECT_EQ(simpleDisplayName(certWith({{"O", "Org"}, {"OU", "Unit"}}, {}).get()), "Unit");
  EXPECT_EQ(simpleDisplayName(certWith({{"C", "TW"}, {"O", "Org"}}, {}).get()), "Org");
  EXPECT_EQ(simpleDisplayName(certWith({{"emailAddress", "a@b.tw"}}, {}).get()), "a@b.tw");
  EXPECT_EQ(simpleDisplayName(certWith({{"CN", std::string(300, 'x')}}, {}).get()),
            std::string(255, 'x'));
}

// The three certificates are one whose only name data besides C is a subjectAltName extension, the
// chain's end entity, and one with a quoted OU, a DC-only issuer and a serial with its high bit
// set.
TEST(DescribeCertTest, FromDerBytesTheSameAsFromTheWholeCertificate) {
  test::CertOptions altNameOnly;
  altNameOnly.subject = {{"C", "TW"}};
  altNameOnly.subjectKey = test::testKey(0);
  // The length 10 is passed explicitly: four leading bytes plus the six characters of the address.
  altNameOnly.extensions = {{"2.5.29.17", std::string("\x30\x08\x81\x06"
                                                      "a@b.tw",
                                                      10)}};
  std::vector<X509Ptr> certs;
  certs.push_back(test::makeCert(altNameOnly));
  certs.push_back(test::makeChain().endEntity);
  certs.push_back(certWith({{"CN", "x"}, {"OU", "\"quoted\""}}, {{"DC", "tw"}}, "80FF"));
  for (const X509Ptr& cert : certs) {
    ParamMap whole, fromDer;
    describeCert(cert.get(), whole);
    ASSERT_EQ(describeCertDer(certificateDer(cert.get()), fromDer), 0);
    EXPECT_EQ(fromDer, whole);
  }
  // With only C in the subject, the display name comes from the email in the alternative name.
  EXPECT_EQ(simpleDisplayName(certs[0].get()), "a@b.tw");
  ParamMap untouched{{"k", "v"}};
  const std::string der = certificateDer(certs[1].get());
  // Half a certificate and plain junk both return 1 and leave the map exactly as it was, so a
  // failed parse never half-fills the caller's map.
  EXPECT_EQ(describeCertDer(der.substr(0, der.size() / 2), untouched), 1);
  EXPECT_EQ(describeCertDer("junk", untouched), 1);
  EXPECT_EQ(untouched, (ParamMap{{"k", "v"}}));
}

TEST(NameElementTest, LastElementWinsAndQuotesAreTrimmed) {
  EXPECT_EQ(nameElementValue("CN=Test CA, OU=Unit, O=Org, C=TW", "O"), "Org");
  EXPECT_EQ(nameElementValue("CN=First, CN=Second", "CN"), "Second");
  EXPECT_EQ(nameElementValue("CN=\"Quoted\", C=TW", "CN"), "Quoted");
  EXPECT_EQ(nameElementValue("O=Org", "OU"), "");
  EXPECT_EQ(nameElementValue("", "C"), "");
}

// CertCriteria reads "//" as separating alternatives and "," as joining conditions that must all
// hold. S_ keys read the subject's fields and O_ keys the issuer's. Comparison is case-sensitive,
// and quotes around a value are ignored. A text holding only blanks and separators, or nothing at
// all, matches nothing, while a text whose key is not recognised matches everything.
TEST(CertSpecTest, CriteriaAlternativesAndKeysInsideLongerKeys) {
  const ParamMap map{{"cn", "A123456789-00"}, {"serial", "A1B"},  {"issuer_cn", "Test CA"},
                     {"issuer_o", "Org"},     {"issuer_c", "TW"}, {"issuer_ou", "Unit"}};
  struct Case {
    const char* searchText;
    bool matches;
  };
  const Case cases[] = {
      {"S_CN=A123456789-00", true},
      {"S_CN=\"A123456789-00\"", true},
      {"S_CN=a123456789-00", false},
      {"S_SN=FFFF//S_SN=A1B", true},
      {"O_CN=Test CA,O_O=Org,O_C=TW", true},
      {"O_CN=Test CA,O_O=Other", false},
      {"S_C=TW", false},       // S_C is the subject's country, absent here
      {"O_CN=Test CA", true},  // O_C is not found inside O_CN
      {"S_O=Org", false},      // nor S_O inside another key
      {"   //  ", false},
      {"nothing=here", true},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CertCriteria(c.searchText).matches(map), c.matches) << c.searchText;
}

// Each element of the issuer text becomes an O_ condition, and these are joined by commas. Then
// comes "//" and the serial alternative ",S_SN=<serial>//". An empty issuer leaves the first
// alternative empty.
TEST(CertSearchTest, IssuerTextBecomesCriteria) {
  EXPECT_EQ(issuerSerialSpec("CN=Test CA, OU=Unit, O=Org, C=TW", "A1B"),
            "O_CN=Test CA,O_OU=Unit,O_O=Org,O_C=TW//,S_SN=A1B//");
  EXPECT_EQ(issuerSerialSpec("", "A1B"), "//,S_SN=A1B//");
}

// Fixture: a MY store in a temporary home holding foreign, first and second, added in that order.
// first and second share the issuer "Test CA" and differ only in CN and serial (0A1B and 0A1C).
class CertStoreSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    my = stores.openSystemStore("MY");
    const test::NameEntries issuer = {{"CN", "Test CA"}, {"OU", "Unit"}, {"O", "Org"}, {"C", "TW"}};
    first = certWith({{"CN", "A123456789-00"}}, issuer, "0A1B");
    second = certWith({{"CN", "A123456789-01"}}, issuer, "0A1C");
    foreign = certWith({{"CN", "B123456789-00"}}, {{"CN", "Other CA"}, {"C", "TW"}}, "77");
    // foreign is added before the other two, so a search that falls back to the issuer alone must
    // skip it by its issuer and not simply take the first entry.
    for (X509* cert : {foreign.get(), first.get(), second.get()}) my->addNewer(stored(cert));
  }

  // Returns the CN of the match, or the error code as text, so a single string comparison checks
  // either outcome.
  std::string found(const std::string& issuer, const std::string& serial) {
    platform::StoredCert result;
    const int code = findCertByIssuerSerial(my.get(), issuer, serial, result);
    if (code != 0) return std::to_string(code);
    X509Ptr cert = certificateFromDer(result.der);
    return test::commonNameOf(cert.get());
  }

  test::TempHome home;
  platform::FileCertStores stores{home.valoHome()};
  std::unique_ptr<platform::CertStore> my;
  X509Ptr first, second, foreign;
  ParamMap map_;
};

TEST_F(CertStoreSearchTest, FirstEnumeratedMatchWins) {
  const std::string issuer = "CN=Test CA, OU=Unit, O=Org, C=TW";
  EXPECT_EQ(found(issuer, "A1C"), "A123456789-01");   // issuer and serial beat an earlier issuer
  EXPECT_EQ(found(issuer, "FFFF"), "A123456789-00");  // else the issuer alternative, first
  EXPECT_EQ(found("CN=Other CA, C=TW", "A1C"), "B123456789-00");
  EXPECT_EQ(found("CN=Nobody", "A1C"), "A123456789-01");  // the serial alternative
  // With an empty issuer only the serial alternative can match.
  EXPECT_EQ(found("", "A1C"), "A123456789-01");
  EXPECT_EQ(found("CN=Test CA", "FFFF"), "A123456789-00");  // fewer elements, fewer constraints
  // Neither the issuer nor the serial fits any entry, which gives 53005; a null store gives 53001.
  EXPECT_EQ(found("CN=Nobody", "FFFF"), "53005");
  platform::StoredCert result;
  EXPECT_EQ(findCertByIssuerSerial(nullptr, issuer, "A1B", result), 53001);
  // matchCertSpec applies one spec to a single certificate without any store.
  EXPECT_TRUE(matchCertSpec("S_SN=A1C", second.get()));
  EXPECT_FALSE(matchCertSpec("S_SN=A1C", first.get()));
}

// The issuer text "CN=Nobody, ..." matches no stored certificate, so the entry is found by serial
// alone. The issuer, ou and o fields are taken from that text, not from the certificate.
// certUserId drops the CN's "-01" suffix (A123456789-01 gives A123456789). Under UTC the dates end
// in 000000.
TEST_F(CertStoreSearchTest, MyCertInfoTakesOrganisationFromTheIssuerText) {
  const test::ScopedTimeZone utc("UTC");
  ParamMap map;
  ASSERT_EQ(readMyCertInfo(stores, "A1C", "CN=Nobody, O=Some Org, C=TW", map), 0);
  EXPECT_EQ(map, (ParamMap{{"cn", "A123456789-01"},
                           {"certUserId", "A123456789"},
                           {"serial", "A1C"},
                           {"notBefore", "20240101000000"},
                           {"notAfter", "20340101000000"},
                           {"issuer", "CN=Nobody, O=Some Org, C=TW"},
                           {"ou", "CN=Nobody, O=Some Org, C=TW"},  // no OU: the whole text
                           {"o", "Some Org"}}));
  // When nothing matches, readMyCertInfo returns 54615 rather than the search's 53005.
  EXPECT_EQ(readMyCertInfo(stores, "FFFF", "CN=Nobody", map), 54615);
}

// An empty serial never satisfies the serial alternative, but a matching issuer still selects a
// certificate on its own.
TEST_F(CertStoreSearchTest, AnEmptySerialMatchesNothing) {
  EXPECT_EQ(found("CN=Nobody", ""), "53005");
  EXPECT_EQ(found("", ""), "53005");
  EXPECT_EQ(found("CN=Other CA, C=TW", ""), "B123456789-00");  // the issuer still counts
  ParamMap map;
  EXPECT_EQ(readMyCertInfo(stores, "", "CN=Nobody", map), 54615);
  // These texts give S_SN an empty, quoted-empty or blank value, alone or beside an issuer
  // condition that fits; each must fail to match.
  for (const char* text : {",S_SN=", "S_SN=\"\"", "S_SN= //", "O_CN=Test CA,S_SN="}) {
    EXPECT_FALSE(matchCertSpec(text, first.get())) << text;
  }
}

// A certificate whose issuer name is far beyond what the old matcher survived (one
// imported PFX can bring it) is described and searched like any other, and does not hide
// the others.
TEST_F(CertStoreSearchTest, AnIssuerOfHalfAMegabyteIsSearched) {
  // 256 << 10 gives 262144 characters; the readMyCertInfo text below holds two of them, 524288
  // characters in all.
  const std::string longName(256 << 10, 'L');
  X509Ptr huge = certWith({{"CN", "C123456789-00"}}, {{"CN", longName}, {"O", "Org"}}, "99");
  // The huge certificate goes into the same store, after the other three.
  ASSERT_NE(my->addNewer(stored(huge.get())), platform::AddOutcome::kFailed);
  ParamMap description;
  describeCert(huge.get(), description);
  EXPECT_EQ(description["issuer_cn"], longName);
  EXPECT_EQ(description["issuer_o"], "Org");
  EXPECT_EQ(found(description["issuer"], "99"), "C123456789-00");
  // After the huge entry is added, the other certificates are still found.
  EXPECT_EQ(found("CN=Test CA, OU=Unit, O=Org, C=TW", "A1C"), "A123456789-01");
  EXPECT_EQ(found("CN=" + longName + ", O=Org", "FFFF"), "C123456789-00");
  // The OU element of the given issuer text becomes "ou" even at this length.
  EXPECT_EQ(readMyCertInfo(stores, "99", "CN=" + longName + ", OU=" + longName, map_), 0);
  EXPECT_EQ(map_["ou"], longName);
  // The S_CN alternative fails (the subject CN is C123456789-00), but the O_CN alternative matches
  // issuer_cn, so the whole criteria match.
  EXPECT_TRUE(CertCriteria("S_CN=" + longName + "//O_CN=" + longName).matches(description));
}

}  // namespace
}  // namespace valo
