// Changing a PFX file's password through the change dialog, answered by the scripted UI,
// on real files in a temporary home.
#include "ops/pfx_password_change.h"

#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <filesystem>
#include <fstream>

#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "pki/pfx_file.h"
#include "platform/pkcs12.h"
#include "support/file_size_limit.h"
#include "support/test_certs.h"
#include "support/test_platform.h"

namespace valo {
namespace {

namespace fs = std::filesystem;
using Answer = platform::ScriptedUi::DialogAnswer;

// Each test starts with a real PFX file, `user.pfx`, holding the end entity, its key and the
// intermediate under "oldpass1", in a folder of the temporary home where nothing else is kept.
class PfxPasswordChangeTest : public ::testing::Test {
 protected:
  // The minimum length of 8 is met by "oldpass1" exactly and by "newpass12" with one to spare; the
  // prompt text reaches the dialog as its "rule" value.
  PfxPasswordChangeTest() : context_(platform_.services(), GatewayEndpoint{}) {
    context_.config.set("env.userPfxFilePath", pfxPath());
    context_.config.set("pfx.pwd.prompt", "至少 8 個字元");
    context_.config.set("pfx.pwd.minLen", "8");
    fs::create_directories(folder());
    EXPECT_EQ(
        writePfxFile(test::pkcs7ChainBase64({chain_.intermediate.get(), chain_.endEntity.get()}),
                     privateKeyToPem(chain_.endEntityKey), pfxPath(), "oldpass1"),
        0);
  }

  std::string folder() const { return platform_.home.path("home/NOSK"); }
  std::string pfxPath() const { return folder() + "/user.pfx"; }
  // One change-dialog round. The confirmation always equals the new password, so every round here
  // gets past the confirmation check.
  void answer(const std::string& current, const std::string& next) {
    platform_.ui.queueDialogAnswer(
        Answer{std::nullopt,
               {{"currentPassword", current}, {"newPassword", next}, {"confirmation", next}}});
  }
  // The key and both certificates under `password`.
  void expectWholePfx(const std::string& password) {
    // A missing file reads as empty bytes, does not decode, and then fails the assertion below
    // instead of crashing.
    Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(pfxPath()).value_or(""));
    std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), password);
    ASSERT_TRUE(contents && contents->key && contents->certificate);
    EXPECT_EQ(EVP_PKEY_eq(contents->key.get(), chain_.endEntityKey), 1);
    EXPECT_EQ(X509_cmp(contents->certificate.get(), chain_.endEntity.get()), 0);
    // Besides the end entity, only the intermediate should be in the file.
    EXPECT_EQ(sk_X509_num(contents->others.get()), 1);
  }

  test::TestPlatform platform_;
  Context context_;
  test::TestChain chain_ = test::makeChain();
};

// The wrong current password costs one round. The second round, with the same dialog kept open,
// succeeds.
TEST_F(PfxPasswordChangeTest, WrongPasswordExplainedThenOnlyTheNewOneOpens) {
  answer("wrongpass", "newpass12");
  answer("oldpass1", "newpass12");
  std::string message = "stale";
  // The output message starts as "stale" to show that success clears it.
  ASSERT_EQ(changePfxPassword(context_, "A123456789", message), 0);
  EXPECT_EQ(message, "");
  // The message includes OpenSSL's reason text and its `PKCS12_R_MAC_VERIFY_FAILURE` code.
  EXPECT_EQ(platform_.ui.messageTexts(),
            std::vector<std::string>{"讀取憑證失敗[mac verify failure-" +
                                     std::to_string(PKCS12_R_MAC_VERIFY_FAILURE) + "]"});
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 2u);
  const auto& first = platform_.ui.dialogCalls()[0];
  EXPECT_EQ(first.title, "憑證檔密碼變更");
  EXPECT_EQ(first.initialValues.at("path"), pfxPath());
  EXPECT_EQ(first.initialValues.at("rule"), "至少 8 個字元");
  // Shown again with the path kept and every password field empty.
  const auto& second = platform_.ui.dialogCalls()[1];
  EXPECT_EQ(second.initialValues.at("path"), pfxPath());
  EXPECT_EQ(second.initialValues.at("currentPassword"), "");
  EXPECT_EQ(second.initialValues.at("newPassword"), "");
  EXPECT_EQ(second.initialValues.at("confirmation"), "");

  EXPECT_EQ(checkPfxFile(pfxPath(), "newpass12"), 0);
  // After the change, the old password fails with 52203.
  EXPECT_EQ(checkPfxFile(pfxPath(), "oldpass1"), 52203);
  ASSERT_NO_FATAL_FAILURE(expectWholePfx("newpass12"));
  EXPECT_EQ(fs::status(pfxPath()).permissions(), fs::perms(0600));
  // Only `user.pfx` remains in the folder, so the rewrite leaves no temporary or backup file next
  // to it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), {}), 1);
}

// Two answered rounds point at an empty file and at a path that does not exist. The third dialog
// has no queued answer, and the call ends with the cancel code and message.
TEST_F(PfxPasswordChangeTest, UnreadableFilesAreExplainedAndCancelEnds) {
  const std::string empty = folder() + "/empty.pfx";
  std::ofstream(empty).flush();
  platform_.ui.queueDialogAnswer(Answer{std::nullopt,
                                        {{"path", empty},
                                         {"currentPassword", "x"},
                                         {"newPassword", "newpass12"},
                                         {"confirmation", "newpass12"}}});
  platform_.ui.queueDialogAnswer(Answer{std::nullopt,
                                        {{"path", folder() + "/none.pfx"},
                                         {"newPassword", "newpass12"},
                                         {"confirmation", "newpass12"}}});
  std::string message;
  // The user id here is empty.
  EXPECT_EQ(changePfxPassword(context_, "", message), 54801);
  EXPECT_EQ(message, "<54801>使用者按下「取消」鍵或關閉視窗");
  EXPECT_EQ(
      platform_.ui.messageTexts(),
      (std::vector<std::string>{"憑證檔內容為空值, 請重新選擇憑證檔", "檔案讀取失敗, 無法讀取檔案",
                                "憑證檔內容為空值, 請重新選擇憑證檔"}));
  EXPECT_EQ(platform_.ui.dialogCalls().size(), 3u);
  // None of the failed rounds touched the real file.
  EXPECT_EQ(checkPfxFile(pfxPath(), "oldpass1"), 0);
}

// The new file cannot be written, so the original must keep its bytes and its password.
TEST_F(PfxPasswordChangeTest, FailedWriteLeavesTheOldFileIntact) {
  const std::optional<std::string> before = readFileBytes(pfxPath());
  ASSERT_TRUE(before.has_value());
  answer("oldpass1", "newpass12");

  // A file-size limit makes the write of the new file fail part way.
  std::string message;
  int result = 0;
  {
    // Writes larger than 256 bytes fail only while `limit` lives. Checking `active()` makes sure
    // the limit is really applied.
    test::ScopedFileSizeLimit limit(256);
    ASSERT_TRUE(limit.active());
    result = changePfxPassword(context_, "", message);
  }

  // After the write failure only one answer was queued, so the call ends with the cancel code.
  EXPECT_EQ(result, 54801);
  EXPECT_EQ(platform_.ui.messageTexts(),
            (std::vector<std::string>{"存檔失敗, 請重新指定檔案儲存位置",
                                      "憑證檔寫入失敗, 請重新選擇憑證檔"}));
  // The file is unchanged byte for byte, not merely still readable.
  EXPECT_EQ(readFileBytes(pfxPath()), before);
  ASSERT_NO_FATAL_FAILURE(expectWholePfx("oldpass1"));
  // No half-written file beside it either.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder()), {}), 1);
}

}  // namespace
}  // namespace valo
