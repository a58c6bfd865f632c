// The certificate on this computer that the gateway knows as the user's last active one:
// the read order over the store and the PFX file, against the simulator.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/base64.h"
#include "core/result_codes.h"
#include "ops/cert_query.h"
#include "ops/sim_certs.h"
#include "pki/pfx_file.h"
#include "session/session_sim_fixture.h"

namespace valo::test {
namespace {

using Answer = platform::ScriptedUi::DialogAnswer;

class ClientCertQueryTest : public SessionSimTest {
 protected:
  // Logged in, the user's active certificate `active_`, and the read order.
  void startWithReadOrder(const std::string& primary, const std::string& secondary,
                          bool anyActive = true) {
    const SimCert cert = anyActive ? active_ : simCertFor("A123456789-00", "41", "N");
    ASSERT_NO_FATAL_FAILURE(
        startLoggedIn(scenarioWithCerts(nlohmann::json::array({cert.json})).dump()));
    context().config.set("env.read.primaryCertStore", primary);
    context().config.set("env.read.secondaryCertStore", secondary);
  }
  void installInMy() {
    ASSERT_EQ(platform_.certStores.openSystemStore("MY")->addNewer({active_.der, {}, "", ""}),
              platform::AddOutcome::kAdded);
  }
  std::string writePfx() {
    const std::string path = platform_.home.path("user.pfx");
    EXPECT_EQ(writePfxFile(base64Encode(active_.der), active_.keyPem, path, "abcdefg1"), 0);
    return path;
  }

  SimCert active_ = simCertFor("A123456789-00", "41", "Y");
};

TEST_F(ClientCertQueryTest, NoActiveCertificateConsultsNothing) {
  ASSERT_NO_FATAL_FAILURE(startWithReadOrder("pfx", "ieCertStore", false));
  ParamMap info;
  EXPECT_EQ(queryClientCertInfo(context(), kUserId, info), 1);
  EXPECT_TRUE(info.empty());
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
  EXPECT_EQ(posts("qryLastActiveCert").size(), 1u);
}

TEST_F(ClientCertQueryTest, StoreFirstFindsTheCertificateWithoutADialog) {
  ASSERT_NO_FATAL_FAILURE(startWithReadOrder("ieCertStore", "pfx"));
  ASSERT_NO_FATAL_FAILURE(installInMy());
  ParamMap info;
  ASSERT_EQ(queryClientCertInfo(context(), kUserId, info), 0);
  EXPECT_EQ(info["serial"], "41");
  EXPECT_EQ(info["cn"], "A123456789-00");
  EXPECT_TRUE(platform_.ui.dialogCalls().empty());
}

TEST_F(ClientCertQueryTest, PfxFirstAlwaysAsksAndCancelFallsThroughToTheStore) {
  ASSERT_NO_FATAL_FAILURE(startWithReadOrder("pfx", "ieCertStore"));
  const std::string path = writePfx();
  context().config.set("env.userPfxFilePath", path);

  // Cancelled, and the certificate is not in MY: the store's code.
  ParamMap info;
  EXPECT_EQ(queryClientCertInfo(context(), kUserId, info), code::kCertNotInMyStore);
  ASSERT_EQ(platform_.ui.dialogCalls().size(), 1u);
  EXPECT_EQ(platform_.ui.dialogCalls()[0].initialValues.at("path"), path);

  ASSERT_NO_FATAL_FAILURE(installInMy());
  EXPECT_EQ(queryClientCertInfo(context(), kUserId, info), 0);
  EXPECT_EQ(info["serial"], "41");
  EXPECT_EQ(platform_.ui.dialogCalls().size(), 2u);

  // The PFX file picked in the dialog answers; the dialog shows though the path is known.
  platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", "abcdefg1"}}});
  ParamMap fromPfx;
  ASSERT_EQ(queryClientCertInfo(context(), kUserId, fromPfx), 0);
  EXPECT_EQ(fromPfx["serial"], "41");
  EXPECT_EQ(fromPfx["cn"], "A123456789-00");
  EXPECT_EQ(platform_.ui.dialogCalls().size(), 3u);
}

TEST_F(ClientCertQueryTest, SecondaryStoreOfNoKnownKind) {
  ASSERT_NO_FATAL_FAILURE(startWithReadOrder("ieCertStore", ""));
  ParamMap info;
  EXPECT_EQ(queryClientCertInfo(context(), kUserId, info), 54406);
  ASSERT_NO_FATAL_FAILURE(startWithReadOrder("ieCertStore", "pfx"));
  EXPECT_EQ(queryClientCertInfo(context(), kUserId, info), code::kUserCancelled);
}

}  // namespace
}  // namespace valo::test
