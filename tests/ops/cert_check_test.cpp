// The expiry check over a temporary home, with time set on the test clock: the own store's
// certificates and the PFX copies, each found due, expired, valid or replaced; PFX files
// deleted or rewritten since are left out.

#include "ops/cert_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "pki/held_pfx_copies.h"
#include "support/held_certs.h"
#include "support/test_certs.h"
#include "support/test_platform.h"

namespace valo {
namespace {

using std::chrono::days;
using std::chrono::hours;
using TimePoint = std::chrono::system_clock::time_point;

// The same password is given to writeHeldPfx and recordHeldPfx, so every recorded copy carries the
// password its file was written with.
constexpr char kPassword[] = "abcdefg1";
// A fixed instant set on the test clock. Every validity period below is an offset from it, so
// values such as daysLeft 10 or -1 come out exact.
const TimePoint kNow = std::chrono::sys_days{std::chrono::year{2030} / 6 / 1} + hours{12};

class CertCheckTest : public ::testing::Test {
 protected:
  // The clock is set before any test body builds certificates from kNow, so the checkedAt result
  // and the days-left arithmetic use the same instant.
  CertCheckTest() { platform_.clock.setNow(kNow); }

  std::string pfx(const std::string& name) { return platform_.home.home() + "/NOSK/" + name; }
  // Writes the PFX and then records its path under the state root. A file recorded here and
  // removed afterwards is expected to drop out of the result.
  void holdInPfx(const std::string& name, X509* cert) {
    test::writeHeldPfx(pfx(name), cert, kPassword);
    recordHeldPfx(platform_.environment.stateRoot(), pfx(name), kPassword);
  }
  // Builds the services from the test platform on each call and runs the check, with
  // kDefaultReminderDays unless a test passes another threshold.
  CertCheckResult check(int threshold = kDefaultReminderDays) {
    platform::Services services = platform_.services();
    return checkHeldCertificates(services, threshold);
  }
  // Each certificate's state by its CN and serial ("A123456789-00/0A").
  std::map<std::string, std::string> states(const CertCheckResult& result) {
    // Keys are name plus "/" plus serial. Two certificates with the same CN and serial would
    // overwrite each other here, so the tests give each certificate its own serial.
    std::map<std::string, std::string> found;
    for (const HeldCertificate& cert : result.certificates) {
      found[cert.name + "/" + cert.serial] = heldCertStateName(cert.state);
    }
    return found;
  }

  test::TestPlatform platform_;
};

// Five certificates cover the four states. The D pair shows replacement: the old D has 5 days left
// and would be due, but a certificate with the same CN and a later notBefore sits in the store. E
// is recorded and then its file removed, so E is expected to be absent rather than expired.
TEST_F(CertCheckTest, EachHeldCertificateGetsItsStateAndGonePfxFilesAreLeftOut) {
  // Valid for another year, in the store.
  X509Ptr valid = test::makeHeldCert("A111111111-00", "0A", kNow - days{30}, kNow + days{365});
  test::addToMy(platform_.certStores, valid.get());
  // Due: ten days left, in a PFX.
  X509Ptr due = test::makeHeldCert("B222222222-00", "0B", kNow - days{355}, kNow + days{10});
  holdInPfx("due.pfx", due.get());
  // Expired yesterday, in the store.
  X509Ptr expired = test::makeHeldCert("C333333333-00", "0C", kNow - days{366}, kNow - days{1});
  test::addToMy(platform_.certStores, expired.get());
  // Renewed: the old one (due) in a PFX, its successor (a later notBefore) in the store.
  X509Ptr old = test::makeHeldCert("D444444444-00", "0D", kNow - days{360}, kNow + days{5});
  holdInPfx("old.pfx", old.get());
  X509Ptr renewed = test::makeHeldCert("D444444444-00", "1D", kNow - days{2}, kNow + days{363});
  test::addToMy(platform_.certStores, renewed.get());
  // Expired long ago, and its PFX deleted since.
  X509Ptr deleted = test::makeHeldCert("E555555555-00", "0E", kNow - days{800}, kNow - days{400});
  holdInPfx("deleted.pfx", deleted.get());
  std::filesystem::remove(pfx("deleted.pfx"));

  const CertCheckResult result = check();
  // Serials are expected as the check gives them back, so "0A" is keyed as "A" while "1D" keeps
  // both characters.
  EXPECT_EQ(states(result), (std::map<std::string, std::string>{{"A111111111-00/A", "valid"},
                                                                {"B222222222-00/B", "due"},
                                                                {"C333333333-00/C", "expired"},
                                                                {"D444444444-00/D", "replaced"},
                                                                {"D444444444-00/1D", "valid"}}));
  EXPECT_TRUE(result.anyDue());
  EXPECT_TRUE(result.anyExpired());
  EXPECT_EQ(result.checkedAt, kNow);
  // Soonest end first.
  ASSERT_EQ(result.certificates.size(), 5u);
  // Ordering is by end of validity. C ended one day before kNow, the earliest of the five, so it
  // comes first with daysLeft -1.
  EXPECT_EQ(result.certificates.front().serial, "C");
  EXPECT_EQ(result.certificates.front().daysLeft, -1);
  for (const HeldCertificate& cert : result.certificates) {
    if (cert.serial == "B") {
      EXPECT_EQ(cert.daysLeft, 10);
      // B exists only as a PFX copy, so it must not be flagged as in the store, and its single
      // recorded path must be listed.
      EXPECT_FALSE(cert.inMyStore);
      EXPECT_EQ(cert.pfxPaths, std::vector<std::string>{pfx("due.pfx")});
      EXPECT_EQ(cert.subject, "CN=B222222222-00, O=Test Brokerage, C=TW");
    }
    if (cert.serial == "A") {
      EXPECT_TRUE(cert.inMyStore);
    }
  }
}

// "Due" means fewer whole days left than the threshold. 30 days against 30 stays valid, while 30
// days minus an hour counts as 29 whole days and becomes due. One hour against a threshold of 0 is
// 0 whole days, not below 0, so it stays valid. Zero or negative time left is expired.
TEST_F(CertCheckTest, DueMeansFewerWholeDaysLeftThanTheThreshold) {
  struct Case {
    std::chrono::seconds left;
    int threshold;
    const char* state;
  };
  const Case cases[] = {
      {days{30}, 30, "valid"},
      {days{30} - hours{1}, 30, "due"},
      {days{10}, 30, "due"},
      {days{10}, 10, "valid"},
      {days{10}, 11, "due"},
      {hours{1}, 0, "valid"},
      {std::chrono::seconds{0}, 30, "expired"},
      {-hours{1}, 0, "expired"},
  };
  for (const Case& c : cases) {
    // Each case gets its own platform, so the store holds only that case's certificate and the
    // fixture's platform_ plays no part.
    test::TestPlatform platform;
    platform.clock.setNow(kNow);
    X509Ptr cert = test::makeHeldCert("A111111111-00", "0A", kNow - days{300}, kNow + c.left);
    test::addToMy(platform.certStores, cert.get());
    platform::Services services = platform.services();
    const CertCheckResult result = checkHeldCertificates(services, c.threshold);
    ASSERT_EQ(result.certificates.size(), 1u);
    EXPECT_STREQ(heldCertStateName(result.certificates[0].state), c.state)
        << c.left.count() << " s left, threshold " << c.threshold;
  }
}

// One certificate held in the store and in two PFX files merges into one entry. Its paths are
// expected in name order, backup.pfx before one.pfx, which is the reverse of the order they were
// written. With 20 days left it is expected to be due under the default threshold.
TEST_F(CertCheckTest, OneCertificateInTheStoreAndInPfxFilesIsOneEntry) {
  X509Ptr cert = test::makeHeldCert("A111111111-00", "0A", kNow - days{300}, kNow + days{20});
  test::addToMy(platform_.certStores, cert.get());
  holdInPfx("one.pfx", cert.get());
  holdInPfx("backup.pfx", cert.get());
  const CertCheckResult result = check();
  ASSERT_EQ(result.certificates.size(), 1u);
  EXPECT_TRUE(result.certificates[0].inMyStore);
  EXPECT_EQ(result.certificates[0].pfxPaths,
            (std::vector<std::string>{pfx("backup.pfx"), pfx("one.pfx")}));
  EXPECT_EQ(result.certificates[0].state, HeldCertState::kDue);
}

// An empty home yields no entries. A CA certificate with only 3 days left is not reported at all,
// not even as due.
TEST_F(CertCheckTest, CaCertificatesAndAnEmptyHomeGiveNothing) {
  EXPECT_TRUE(check().certificates.empty());
  test::CertOptions options;
  options.subject = {{"CN", "Some CA"}};
  options.subjectKey = test::testKey(0);
  options.constraints = test::CertOptions::Constraints::kCa;
  options.notAfter = test::asn1TimeOf(kNow + days{3});
  X509Ptr ca = test::makeCert(options);
  test::addToMy(platform_.certStores, ca.get());
  EXPECT_TRUE(check().certificates.empty());
}

TEST_F(CertCheckTest, TheThresholdComesFromTheRegistryWhenItIsSensible) {
  using platform::RegistryValue;
  // With nothing set in the registry the threshold is 30.
  EXPECT_EQ(reminderThresholdDays(platform_.registry), 30);
  const struct {
    RegistryValue value;
    int days;
  } cases[] = {
      {RegistryValue::Dword(14), 14},          {RegistryValue::Dword(0), 0},
      {RegistryValue::String("45"), 45},       {RegistryValue::Dword(99999), 30},
      {RegistryValue::String("-5"), 30},       {RegistryValue::String("ten"), 30},
      {RegistryValue::String("99999999"), 30}, {RegistryValue::Binary("\x0e"), 30},
  };
  for (const auto& c : cases) {
    // Every case writes the same value name, so each overwrites the one before and only one value
    // is in place at a time.
    ASSERT_TRUE(platform_.registry.setValue(platform::RegistryRoot::kCurrentUser,
                                            kReminderRegistryKey, kReminderDaysValue, c.value));
    EXPECT_EQ(reminderThresholdDays(platform_.registry), c.days) << c.value.text << c.value.dword;
  }
}

}  // namespace
}  // namespace valo
