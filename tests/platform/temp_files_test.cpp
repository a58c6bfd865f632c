/*
 * Checks the temporary-file helpers under a TempHome. The folder comes from TMPDIR with trailing
 * slashes dropped, and is /tmp when TMPDIR is empty or unset. Each created file is new, empty,
 * regular, mode 0600 and named after the prefix. A private file goes into a mode 0700 tmp folder
 * under the given state root, with nullopt when that folder cannot be made.
 */
#include "platform/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "support/temp_home.h"

namespace valo::platform {
namespace {

TEST(TempFiles, FolderComesFromTmpdir) {
  test::TempHome home;
  // A fresh TempHome already yields its own tmp folder.
  EXPECT_EQ(tempFolder(), home.tmp());
  home.setVariable("TMPDIR", home.tmp() + "//");
  EXPECT_EQ(tempFolder(), home.tmp());
  home.setVariable("TMPDIR", std::string());
  EXPECT_EQ(tempFolder(), "/tmp");
  home.setVariable("TMPDIR", std::nullopt);
  EXPECT_EQ(tempFolder(), "/tmp");
}

TEST(TempFiles, CreatesANewEmptyPrivateFileWithThePrefix) {
  test::TempHome home;
  const std::optional<std::string> first = createTempFile("NOSK");
  const std::optional<std::string> second = createTempFile("NOSK");
  ASSERT_TRUE(first.has_value());
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(*first, *second);
  // rfind at position 0 can only match at the start, so this is a prefix check: the file lies in
  // the tmp folder and its name begins with NOSK.
  EXPECT_EQ(first->rfind(home.tmp() + "/NOSK", 0), 0u) << *first;
  struct stat info;
  ASSERT_EQ(::stat(first->c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_size, 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A TMPDIR naming a folder that does not exist makes creation fail with nullopt rather than fall
  // back to /tmp.
  home.setVariable("TMPDIR", home.path("missing"));
  EXPECT_EQ(createTempFile("NOSK"), std::nullopt);
}

TEST(TempFiles, FilesThatHoldAKeyGoToTheStateRootsOwnFolder) {
  test::TempHome home;
  const std::string folder = home.valoHome() + "/tmp";
  const std::optional<std::string> file = createPrivateTempFile(home.valoHome(), "NOS");
  ASSERT_TRUE(file.has_value());
  EXPECT_EQ(file->rfind(folder + "/NOS", 0), 0u) << *file;
  struct stat info;
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 0);

  // A state root that cannot hold the folder gives no file (nor one elsewhere).
  EXPECT_EQ(createPrivateTempFile(*file, "NOS"), std::nullopt);
}

}  // namespace
}  // namespace valo::platform
