// The public copies that the expiry check reads follow a certificate's life through the
// page's methods, against the simulator: apply, renew, download, backup, password change
// and import each leave the copy of the file they wrote or opened; a renewal makes the old
// certificate "replaced"; a deleted file drops out.
#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include <filesystem>
#include <map>
#include <memory>

#include "app/script_bridge.h"
#include "core/file_util.h"
#include "ops/cert_check.h"
#include "ops/lifecycle_fixture.h"
#include "pki/cert_info.h"
#include "pki/held_pfx_copies.h"

namespace valo::test {
namespace {

constexpr char kSuccessReply[] = "{'errCode':'0','errMsg':''}";

class HeldCopiesLifeTest : public LifecycleTest {
 protected:
  std::string call(const char* method) {
    std::optional<BridgeReply> reply = bridge_->call(method, {kUserId});
    EXPECT_TRUE(reply && reply->kind == BridgeReturn::kText) << method;
    return reply ? reply->text : "";
  }
  std::string path(const std::string& name) { return platform_.home.path("home/NOSK/" + name); }
  // Each copy's PFX file name and the serial of its certificate.
  std::map<std::string, std::string> copies() {
    std::map<std::string, std::string> found;
    for (const HeldPfxCopy& copy : heldPfxCopies(platform_.environment.stateRoot())) {
      X509Ptr cert = certificateFromDer(copy.certDer);
      found[std::filesystem::path(copy.pfxPath).filename().string()] =
          cert ? serialText(cert.get()) : "?";
    }
    return found;
  }
  std::string serialOf(const std::string& pfxPath) {
    const auto contents = openPfx(pfxPath);
    return contents && contents->certificate ? serialText(contents->certificate.get()) : "";
  }

  std::unique_ptr<ScriptBridge> bridge_;
};

TEST_F(HeldCopiesLifeTest, EachOperationKeepsTheCopyOfItsFileInStep) {
  ASSERT_NO_FATAL_FAILURE(startUser("10001"));
  useStores("pfx", "ieCertStore");
  context().config.set("cert.readOrder", "pfx");
  context().config.set("env.read.primaryCertStore", "pfx");
  bridge_ = std::make_unique<ScriptBridge>(context(), [] {});

  platform_.ui.queueAgreementAnswer(true);
  answerSave(path("first.pfx"));
  ASSERT_EQ(call("crtNewCert"), kSuccessReply);
  const std::string firstSerial = serialOf(path("first.pfx"));
  ASSERT_FALSE(firstSerial.empty());
  EXPECT_EQ(copies(), (std::map<std::string, std::string>{{"first.pfx", firstSerial}}));

  // Renewal: a new certificate in a new file; the old one is held still but replaced.
  platform_.clock.advance(std::chrono::hours(24 * 300));
  // The simulator stamps notBefore from the real clock in whole seconds, and nothing in
  // between waits any more: without this the renewed certificate may start in the same
  // second, and which one replaced the other cannot be told.
  const std::time_t issuedAt = std::time(nullptr);
  while (std::time(nullptr) == issuedAt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  platform_.ui.queueAgreementAnswer(true);
  answerLoad();
  answerSave(path("second.pfx"));
  ASSERT_EQ(call("replaceCert"), kSuccessReply);
  const std::string secondSerial = serialOf(path("second.pfx"));
  ASSERT_NE(secondSerial, firstSerial);
  EXPECT_EQ(copies(), (std::map<std::string, std::string>{{"first.pfx", firstSerial},
                                                          {"second.pfx", secondSerial}}));
  platform::Services services = context().platform;
  std::map<std::string, HeldCertState> states;
  for (const HeldCertificate& cert : checkHeldCertificates(services, 30).certificates) {
    states[cert.serial] = cert.state;
  }
  EXPECT_EQ(states[firstSerial], HeldCertState::kReplaced);
  EXPECT_EQ(states[secondSerial], HeldCertState::kValid);

  // Download again into the first file's path: its copy now holds the renewed certificate.
  answerSave(path("first.pfx"));
  ASSERT_EQ(call("dlCert"), kSuccessReply);
  EXPECT_EQ(copies(), (std::map<std::string, std::string>{{"first.pfx", secondSerial},
                                                          {"second.pfx", secondSerial}}));

  // Backup from the store into a file of its own.
  answerSave(path("backup.pfx"));
  ASSERT_EQ(call("bakUserCert"), kSuccessReply);
  EXPECT_EQ(copies()["backup.pfx"], serialOf(path("backup.pfx")));

  // Password change: other bytes, the same certificate, and the copy still valid.
  const auto before = readFileBytes(path("first.pfx"));
  context().config.set("env.userPfxFilePath", path("first.pfx"));
  platform_.ui.queueDialogAnswer(Answer{std::nullopt,
                                        {{"currentPassword", kPfxPassword},
                                         {"newPassword", "newpass12"},
                                         {"confirmation", "newpass12"}}});
  ASSERT_EQ(call("changePfxPwd"), kSuccessReply);
  ASSERT_NE(readFileBytes(path("first.pfx")), before);
  EXPECT_EQ(copies()["first.pfx"], secondSerial);

  // Import of a file the program never wrote: it is held from then on.
  std::filesystem::copy_file(path("second.pfx"), path("imported.pfx"));
  context().config.set("env.userPfxFilePath", path("imported.pfx"));
  answerLoad();
  ASSERT_EQ(call("impUserCert"), kSuccessReply);
  EXPECT_EQ(copies()["imported.pfx"], secondSerial);

  // A file deleted or overwritten by someone else drops out.
  std::filesystem::remove(path("second.pfx"));
  std::filesystem::copy_file(path("backup.pfx"), path("imported.pfx"),
                             std::filesystem::copy_options::overwrite_existing);
  const std::map<std::string, std::string> left = copies();
  EXPECT_EQ(left.count("second.pfx"), 0u);
  EXPECT_EQ(left.count("imported.pfx"), 0u);
  EXPECT_EQ(left.size(), 2u);
  EXPECT_EQ(platform_.ui.unusedAnswers(), 0u);
}

}  // namespace
}  // namespace valo::test
