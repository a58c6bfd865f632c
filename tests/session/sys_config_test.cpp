/*
 * Tests SysConfig without a gateway. The loader given to setLoader runs on a get while the store
 * is empty, and not once the store holds entries. A set before any get suppresses the load.
 * userPfxFilePath completes a nameless file with the identity number.
 */
#include "session/sys_config.h"

#include <gtest/gtest.h>

namespace valo {
namespace {

TEST(SysConfigTest, EveryGetOnAnEmptyStoreTriesToLoadAgain) {
  SysConfig config;
  int loads = 0;
  config.setLoader([&](SysConfig&) { ++loads; });
  EXPECT_EQ(config.get("app.dlUrl"), "");
  EXPECT_EQ(config.get("app.dlUrl"), "");
  // This loader adds nothing, so each get finds the store still empty and calls it again.
  EXPECT_EQ(loads, 2);
  EXPECT_FALSE(config.isLoaded());
}

TEST(SysConfigTest, LoadsOnceThenAnswersWithoutCreatingEntries) {
  SysConfig config;
  int loads = 0;
  config.setLoader([&](SysConfig& c) {
    ++loads;
    c.set("app.dlUrl", "http://127.0.0.1/valo.new");
  });
  EXPECT_EQ(config.appDownloadUrl(), "http://127.0.0.1/valo.new");
  EXPECT_EQ(config.get("no.such.key"), "");
  // A count of 0 shows that get added no entry for the missing key.
  EXPECT_EQ(config.entries().count("no.such.key"), 0u);
  EXPECT_EQ(loads, 1);
}

TEST(SysConfigTest, SetOnAnEmptyStoreSuppressesTheLoad) {
  SysConfig config;
  int loads = 0;
  config.setLoader([&](SysConfig&) { ++loads; });
  config.set("userIdno", "A123456789");
  config.set("userIdno", "B123456789");
  EXPECT_EQ(config.get("userIdno"), "B123456789");
  EXPECT_EQ(config.get("env.userHome"), "");
  EXPECT_EQ(loads, 0);
}

}  // namespace
}  // namespace valo

namespace valo {
namespace {

// The gateway's file-name template is filled before login; a name left as the bare
// extension (a hidden file) is completed with the identity number once logged in.
TEST(SysConfigTest, PfxPathWithoutANameTakesTheIdentityNumber) {
  struct Case {
    const char* configured;
    const char* idno;
    const char* path;
  };
  // Only a name that is just an extension, or a folder ending in a slash, is completed, with .pfx
  // when there is no extension. Other names, an empty identity number and an empty path come back
  // unchanged.
  const Case cases[] = {
      {"/h/NOSK/.pfx", "A123456789", "/h/NOSK/A123456789.pfx"},
      {"/h/NOSK/.p12", "A123456789", "/h/NOSK/A123456789.p12"},
      {"/h/NOSK/", "A123456789", "/h/NOSK/A123456789.pfx"},
      {"/h/NOSK/.pfx", "", "/h/NOSK/.pfx"},  // before login
      {"/h/NOSK/mine.pfx", "A123456789", "/h/NOSK/mine.pfx"},
      {"/h/NOSK/.hidden.pfx", "A123456789", "/h/NOSK/.hidden.pfx"},
      {"/h/.cfg/x.pfx", "A123456789", "/h/.cfg/x.pfx"},
      {"", "A123456789", ""},
  };
  for (const Case& c : cases) {
    SysConfig config;
    config.set("env.userPfxFilePath", c.configured);
    config.set("userIdno", c.idno);
    EXPECT_EQ(config.userPfxFilePath(), c.path) << c.configured;
    // The stored template is unchanged; the completion exists only in userPfxFilePath's result.
    EXPECT_EQ(config.get("env.userPfxFilePath"), c.configured);
  }
}

}  // namespace
}  // namespace valo
