// Trusted-site registration in the test's own registry.
#include "deploy/trusted_sites.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/text_util.h"

#include "deploy/registry_text.h"
#include "support/test_platform.h"

namespace valo::test {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

// Ends in a backslash so that "Domains" or "Ranges" can be appended directly.
constexpr char kZoneMap[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\ZoneMap\\";

class TrustedSitesTest : public ::testing::Test {
 protected:
  std::string ranges() const { return std::string(kZoneMap) + "Ranges"; }
  // A range is a numbered key under Ranges whose ":Range" string value holds the address.
  void addRange(int n, const std::string& address) {
    platform_.registry.setValue(RegistryRoot::kCurrentUser,
                                ranges() + "\\Range" + std::to_string(n), ":Range",
                                RegistryValue::String(address));
  }
  std::string rangeAddress(int n) {
    return readRegistryText(platform_.registry, RegistryRoot::kCurrentUser,
                            ranges() + "\\Range" + std::to_string(n), ":Range");
  }
  std::optional<RegistryValue> value(const std::string& key, const std::string& name) {
    return platform_.registry.queryValue(RegistryRoot::kCurrentUser, key, name);
  }
  // Trusted means a DWORD 2 under both "http" and "https".
  void expectTrusted(const std::string& key) {
    EXPECT_EQ(value(key, "http"), RegistryValue::Dword(2)) << key;
    EXPECT_EQ(value(key, "https"), RegistryValue::Dword(2)) << key;
  }

  TestPlatform platform_;
};

TEST_F(TrustedSitesTest, HostNamesAreOneDomainKeyEach) {
  // The Ranges key exists but stays empty: names go under Domains, not into a range.
  platform_.registry.createKey(RegistryRoot::kCurrentUser, ranges());
  registerTrustedSite(platform_.registry, "trade.example.com.tw");
  // Only three numbers, so it is registered as a name under Domains, not as an address.
  registerTrustedSite(platform_.registry, "10.1.2");  // three numbers: a name
  const std::string domains = std::string(kZoneMap) + "Domains";
  // Keys are listed in the order they were registered.
  EXPECT_EQ(platform_.registry.subKeys(RegistryRoot::kCurrentUser, domains),
            (std::vector<std::string>{"trade.example.com.tw", "10.1.2"}));
  expectTrusted(domains + "\\trade.example.com.tw");
  expectTrusted(domains + "\\10.1.2");
  EXPECT_TRUE(platform_.registry.subKeys(RegistryRoot::kCurrentUser, ranges()).empty());
  // Again: the same key, the same values.
  registerTrustedSite(platform_.registry, "trade.example.com.tw");
  // Registering the same name again adds no third key.
  EXPECT_EQ(platform_.registry.subKeys(RegistryRoot::kCurrentUser, domains).size(), 2u);
}

// Scheme, port and path are stripped and user info is kept. A URL with another scheme, an empty
// host or a newline in its path comes back whole. A newline inside the host stays in the host, and
// a bare host is returned as it is.
TEST(TrustedSiteHostTest, HostOfEachTargetUrl) {
  const struct {
    std::string url;
    std::string host;
  } cases[] = {
      {"https://trade.example.com/login", "trade.example.com"},
      {"http://10.1.2.3:81/", "10.1.2.3"},
      {"https://trade.example.com", "trade.example.com"},
      {"https://user@trade.example.com/", "user@trade.example.com"},
      {"ftp://trade.example.com/", "ftp://trade.example.com/"},
      {"https:///path", "https:///path"},
      {"https://a/b\nc", "https://a/b\nc"},
      {"https://a\nb/c", "a\nb"},
      {"trade.example.com", "trade.example.com"},
  };
  for (const auto& c : cases) EXPECT_EQ(trustedSiteHostOf(c.url), c.host) << c.url;
  // Megabytes of a URL are read in one pass.
  const std::string longHost(3 << 20, 'h');
  EXPECT_EQ(trustedSiteHostOf("https://" + longHost + "/" + std::string(3 << 20, 'p')), longHost);
  // A path of slashes ending in a carriage return comes back whole, as the newline-in-path case
  // does.
  const std::string longPath = "https://h/" + std::string(3 << 20, '/') + "\r";
  EXPECT_EQ(trustedSiteHostOf(longPath), longPath);
}

// Range1 and Range2 are taken, so the first free number is 3.
TEST_F(TrustedSitesTest, AddressesTakeTheLowestFreeRange) {
  addRange(1, "10.0.0.1");
  addRange(2, "10.0.0.2");
  // An octet of 300 is accepted, and an address creates no Domains key.
  registerTrustedSite(platform_.registry, "192.168.300.4");  // numbers are not limited
  EXPECT_EQ(rangeAddress(3), "192.168.300.4");
  expectTrusted(ranges() + "\\Range3");
  EXPECT_FALSE(
      platform_.registry.keyExists(RegistryRoot::kCurrentUser, std::string(kZoneMap) + "Domains"));

  // Deleting Range1 frees number 1, and the next address takes it before any higher number.
  platform_.registry.deleteKey(RegistryRoot::kCurrentUser, ranges() + "\\Range1");
  registerTrustedSite(platform_.registry, "172.16.0.9");
  EXPECT_EQ(rangeAddress(1), "172.16.0.9");
}

// The address already held by Range7 is written there again. No new range appears, and Range3 gets
// no values.
TEST_F(TrustedSitesTest, AnAddressAlreadyHeldIsWrittenIntoItsRangeAgain) {
  addRange(3, "10.0.0.3");
  addRange(7, "10.0.0.7");
  registerTrustedSite(platform_.registry, "10.0.0.7");
  EXPECT_EQ(platform_.registry.subKeys(RegistryRoot::kCurrentUser, ranges()).size(), 2u);
  expectTrusted(ranges() + "\\Range7");
  EXPECT_FALSE(value(ranges() + "\\Range3", "http").has_value());
}

TEST_F(TrustedSitesTest, NothingWithoutTheRangesKeyOrAFreeNumber) {
  // Without the Ranges key nothing is written, not even the ZoneMap key.
  registerTrustedSite(platform_.registry, "10.0.0.1");
  EXPECT_FALSE(platform_.registry.keyExists(RegistryRoot::kCurrentUser, kZoneMap));

  // Every number taken (written as one hive file: a thousand durable writes take long).
  std::string hive = "Windows Registry Editor Version 5.00\n";
  std::string key = "HKEY_CURRENT_USER";
  // Each parent key of Ranges gets its own section, then Range1 to Range999, all written straight
  // into the test registry's file for the current user.
  for (const std::string& part : splitText(ranges(), "\\")) {
    key += "\\" + part;
    hive += "\n[" + key + "]\n";
  }
  for (int n = 1; n <= 999; ++n) hive += "\n[" + key + "\\Range" + std::to_string(n) + "]\n";
  std::ofstream(platform_.environment.stateRoot() + "/registry/HKEY_CURRENT_USER.reg") << hive;
  ASSERT_TRUE(platform_.registry.keyExists(RegistryRoot::kCurrentUser, ranges() + "\\Range999"));
  registerTrustedSite(platform_.registry, "10.0.0.1");
  // Numbers stop at 999. With all taken, no Range1000 is made and no existing range is given the
  // address.
  EXPECT_FALSE(platform_.registry.keyExists(RegistryRoot::kCurrentUser, ranges() + "\\Range1000"));
  EXPECT_FALSE(value(ranges() + "\\Range1", ":Range").has_value());
}

}  // namespace
}  // namespace valo::test
