// The public copies of the PFX files follow the files: a copy per path, replaced by a
// rewrite, dropped once the file is gone or holds other bytes, and never a key.

#include "pki/held_pfx_copies.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "platform/pkcs12.h"
#include "support/temp_home.h"
#include "support/test_certs.h"
#include "support/test_util.h"

namespace valo {
namespace {

// Password used for every test PFX unless a test passes another.
constexpr char kPassword[] = "abcdefg1";

// A PFX of a new self-signed certificate `cn` (serial `serial`) with key `keyIndex`.
std::string writeTestPfx(const std::string& path, const std::string& cn, const std::string& serial,
                         const std::string& password = kPassword, int keyIndex = 2) {
  test::CertOptions options;
  options.subject = {{"CN", cn}};
  options.serialHex = serial;
  options.subjectKey = test::testKey(keyIndex);
  X509Ptr cert = test::makeCert(options);
  Pkcs12Ptr pfx = platform::createLegacyPfx(password, cn, options.subjectKey, cert.get(), nullptr);
  // Parent folders are created so that nested paths such as NOSK/b.pfx can be written.
  createParentFolders(path);
  test::writeTextFile(path, platform::encodePkcs12(pfx.get()));
  // Returns the certificate's DER, so tests can compare it with the certDer of the recorded
  // copies.
  return certificateDer(cert.get());
}

class HeldPfxCopiesTest : public ::testing::Test {
 protected:
  // Copies are kept under the state root, while the PFX files themselves live in the home folder.
  std::string root() { return home_.valoHome(); }
  std::string pfx(const std::string& name) { return home_.home() + "/" + name; }
  test::TempHome home_;
};

TEST_F(HeldPfxCopiesTest, KeepsTheKeyCertificateOfEachFileAndNoKey) {
  const std::string first = writeTestPfx(pfx("a.pfx"), "A123456789-00", "0A");
  const std::string second = writeTestPfx(pfx("NOSK/b.pfx"), "B123456789-00", "0B");
  recordHeldPfx(root(), pfx("a.pfx"), kPassword);
  recordHeldPfx(root(), pfx("NOSK/b.pfx"), kPassword);

  const std::vector<HeldPfxCopy> copies = heldPfxCopies(root());
  ASSERT_EQ(copies.size(), 2u);
  // NOSK/b.pfx comes first in the listing although it was recorded second.
  EXPECT_EQ(copies[0].pfxPath, pfx("NOSK/b.pfx"));
  EXPECT_EQ(copies[0].certDer, second);
  EXPECT_EQ(copies[1].pfxPath, pfx("a.pfx"));
  EXPECT_EQ(copies[1].certDer, first);

  // No stored copy may contain a PEM "PRIVATE" marker, and each must be readable and writable by
  // its owner only.
  for (const auto& entry : std::filesystem::directory_iterator(heldPfxFolder(root()))) {
    const std::string text = test::readTextFile(entry.path().string());
    EXPECT_EQ(text.find("PRIVATE"), std::string::npos);
    struct stat info;
    ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
    // Only the permission bits are compared, so the file-type bits do not matter.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
  }
}

TEST_F(HeldPfxCopiesTest, ARelativePathIsKeptAbsolute) {
  writeTestPfx(pfx("rel.pfx"), "A123456789-00", "0A");
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder is switched so that "rel.pfx" resolves inside home. It is restored before
  // the listing, so the stored absolute path cannot depend on the working folder at listing time.
  std::filesystem::current_path(home_.home());
  recordHeldPfx(root(), "rel.pfx", kPassword);
  std::filesystem::current_path(before);
  const std::vector<HeldPfxCopy> copies = heldPfxCopies(root());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].pfxPath, pfx("rel.pfx"));
}

TEST_F(HeldPfxCopiesTest, ARewriteOfTheSamePathReplacesTheCopy) {
  writeTestPfx(pfx("a.pfx"), "A123456789-00", "0A");
  recordHeldPfx(root(), pfx("a.pfx"), kPassword);
  // The same path is rewritten with a new serial and password; after recording it again, only the
  // renewed certificate remains.
  const std::string renewed = writeTestPfx(pfx("a.pfx"), "A123456789-00", "1A", "newpass99");
  recordHeldPfx(root(), pfx("a.pfx"), "newpass99");
  const std::vector<HeldPfxCopy> copies = heldPfxCopies(root());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].certDer, renewed);
}

TEST_F(HeldPfxCopiesTest, CopiesOfGoneOrReplacedFilesAreDropped) {
  writeTestPfx(pfx("gone.pfx"), "A123456789-00", "0A");
  writeTestPfx(pfx("replaced.pfx"), "B123456789-00", "0B");
  const std::string kept = writeTestPfx(pfx("kept.pfx"), "C123456789-00", "0C");
  for (const char* name : {"gone.pfx", "replaced.pfx", "kept.pfx"}) {
    recordHeldPfx(root(), pfx(name), kPassword);
  }
  // One file is deleted and another is rewritten with a new serial, so its bytes no longer match
  // the copy.
  std::filesystem::remove(pfx("gone.pfx"));
  // Another program wrote another certificate there: the copy no longer describes it.
  writeTestPfx(pfx("replaced.pfx"), "B123456789-00", "0D");

  const std::vector<HeldPfxCopy> copies = heldPfxCopies(root());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].certDer, kept);
  // Counting the folder's files shows that dropped copies are deleted from disk, not just left out
  // of the listing.
  size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(heldPfxFolder(root()))) {
    ++files;
  }
  EXPECT_EQ(files, 1u) << "the dropped copies are deleted";
}

TEST_F(HeldPfxCopiesTest, AFileThatNoLongerOpensLosesItsCopy) {
  writeTestPfx(pfx("a.pfx"), "A123456789-00", "0A");
  recordHeldPfx(root(), pfx("a.pfx"), kPassword);
  ASSERT_EQ(heldPfxCopies(root()).size(), 1u);
  // Recorded again with a password that does not open it: nothing can be said of the file.
  recordHeldPfx(root(), pfx("a.pfx"), "wrong-password");
  EXPECT_TRUE(heldPfxCopies(root()).empty());
  recordHeldPfx(root(), pfx("missing.pfx"), kPassword);
  EXPECT_TRUE(heldPfxCopies(root()).empty());
}

}  // namespace
}  // namespace valo
