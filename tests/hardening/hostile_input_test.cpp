// Hostile files, settings and folders: a PFX with two keys, path templates that leave the
// home folder, a state root others can write, PFX iteration counts made to keep the
// program busy, a chain of hundreds of certificates, control characters for the terminal,
// concurrent writers of one PFX, and what killed runs leave behind.
#include <openssl/pkcs12.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/terminal_text.h"
#include "app/cli/terminal_ui.h"
#include "app/core_dumps.h"
#include "cli/cli_process.h"
#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "ops/pfx_password_change.h"
#include "ops/user_cert_import.h"
#include "pki/cert_install.h"
#include "pki/pfx_dialog_flows.h"
#include "pki/pfx_file.h"
#include "platform/pkcs12.h"
#include "platform/state_root.h"
#include "support/closed_port.h"
#include "support/gateway_sim_process.h"
#include "support/test_certs.h"
#include "support/test_platform.h"

namespace valo::test {
namespace {

namespace fs = std::filesystem;
using Answer = platform::ScriptedUi::DialogAnswer;

constexpr char kLoadFailed[] = "憑證檔載入失敗, 請重新選擇憑證檔";

void freeBags(STACK_OF(PKCS12_SAFEBAG) * bags) {
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
}
void freeSafes(STACK_OF(PKCS7) * safes) { sk_PKCS7_pop_free(safes, PKCS7_free); }
using BagsPtr =
    std::unique_ptr<STACK_OF(PKCS12_SAFEBAG), OpenSslDeleter<STACK_OF(PKCS12_SAFEBAG), freeBags>>;
using SafesPtr = std::unique_ptr<STACK_OF(PKCS7), OpenSslDeleter<STACK_OF(PKCS7), freeSafes>>;

X509Ptr endEntity(const std::string& cn, EVP_PKEY* key, const std::string& serial) {
  CertOptions options;
  options.subject = {{"CN", cn}};
  options.subjectKey = key;
  options.serialHex = serial;
  return makeCert(options);
}

// A PFX as other programs write one with several keys, made with OpenSSL's own calls:
// each certificate and each key in its bag (keys matched to certificates by their
// local key id), certificates in a plain safe, no friendly names. `keys` may hold more
// keys than there are certificates.
std::string pfxOfPairs(const std::vector<X509*>& certs, const std::vector<EVP_PKEY*>& keys,
                       const std::string& password) {
  STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
  STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
  for (size_t i = 0; i < certs.size(); ++i) {
    PKCS12_SAFEBAG* bag = PKCS12_add_cert(&certBags, certs[i]);
    const unsigned char id = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(PKCS12_add_localkeyid(bag, const_cast<unsigned char*>(&id), 1), 1);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    PKCS12_SAFEBAG* bag = PKCS12_add_key(&keyBags, keys[i], 0, 2048,
                                         NID_pbe_WithSHA1And3_Key_TripleDES_CBC, password.c_str());
    const unsigned char id = static_cast<unsigned char>(i + 1);
    EXPECT_EQ(PKCS12_add_localkeyid(bag, const_cast<unsigned char*>(&id), 1), 1);
  }
  const BagsPtr ownCerts(certBags);
  const BagsPtr ownKeys(keyBags);
  STACK_OF(PKCS7)* safes = nullptr;
  EXPECT_EQ(PKCS12_add_safe(&safes, certBags, -1, 0, nullptr), 1);
  EXPECT_EQ(PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr), 1);
  const SafesPtr ownSafes(safes);
  Pkcs12Ptr pfx(PKCS12_add_safes(safes, 0));
  EXPECT_EQ(PKCS12_set_mac(pfx.get(), password.c_str(), -1, nullptr, 0, 2048, EVP_sha1()), 1);
  return platform::encodePkcs12(pfx.get());
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// ---------------------------------------------------------------------------------------
// A PFX with two keys: nothing drops one.

class TwoKeyPfxTest : public ::testing::Test {
 protected:
  TwoKeyPfxTest() : context_(platform_.services(), GatewayEndpoint{}) {
    context_.config.set("env.userPfxFilePath", path());
    context_.config.set("env.userPrivateKeyFolder", platform_.home.path("home/NOSK"));
    context_.config.set("pfx.pwd.minLen", "8");
    fs::create_directories(platform_.home.path("home/NOSK"));
  }

  std::string path() const { return platform_.home.path("home/NOSK/two.pfx"); }
  void answerPasswordChange(const std::string& current, const std::string& next) {
    platform_.ui.queueDialogAnswer(
        Answer{std::nullopt,
               {{"currentPassword", current}, {"newPassword", next}, {"confirmation", next}}});
  }

  TestPlatform platform_;
  Context context_;
  X509Ptr first_ = endEntity("A123456789-00", testKey(3), "11");
  X509Ptr second_ = endEntity("A123456789-01", testKey(4), "12");
};

TEST_F(TwoKeyPfxTest, PasswordChangeKeepsEveryKeyWithItsCertificate) {
  writeFile(path(),
            pfxOfPairs({first_.get(), second_.get()}, {testKey(3), testKey(4)}, "oldpass1"));
  answerPasswordChange("oldpass1", "newpass1");
  std::string message;
  ASSERT_EQ(changePfxPassword(context_, "", message), 0) << message;

  Pkcs12Ptr pfx = platform::decodePkcs12(readFileBytes(path()).value_or(""));
  ASSERT_TRUE(pfx);
  // Read back with OpenSSL's own walk of the bags, not the program's reader.
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(pfx.get());
  const SafesPtr ownSafes(safes);
  std::vector<EvpPkeyPtr> keys;
  std::vector<X509Ptr> certs;
  for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes, i);
    BagsPtr bags(OBJ_obj2nid(safe->type) == NID_pkcs7_encrypted
                     ? PKCS12_unpack_p7encdata(safe, "newpass1", -1)
                     : PKCS12_unpack_p7data(safe));
    ASSERT_TRUE(bags);
    for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags.get()); ++j) {
      PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags.get(), j);
      if (PKCS12_SAFEBAG_get_nid(bag) == NID_pkcs8ShroudedKeyBag) {
        PKCS8_PRIV_KEY_INFO* info = PKCS12_decrypt_skey(bag, "newpass1", -1);
        ASSERT_NE(info, nullptr);
        keys.emplace_back(EVP_PKCS82PKEY(info));
        PKCS8_PRIV_KEY_INFO_free(info);
      } else if (PKCS12_SAFEBAG_get_nid(bag) == NID_certBag) {
        certs.emplace_back(PKCS12_SAFEBAG_get1_cert(bag));
      }
    }
  }
  ASSERT_EQ(keys.size(), 2u);
  ASSERT_EQ(certs.size(), 2u);
  for (EVP_PKEY* expected : {testKey(3), testKey(4)}) {
    bool found = false;
    for (const EvpPkeyPtr& key : keys) found = found || EVP_PKEY_eq(key.get(), expected) == 1;
    EXPECT_TRUE(found);
  }
}

TEST_F(TwoKeyPfxTest, PasswordChangeRefusesAKeyWithoutCertificateAndChangesNothing) {
  const std::string original = pfxOfPairs({first_.get()}, {testKey(3), testKey(4)}, "oldpass1");
  writeFile(path(), original);
  answerPasswordChange("oldpass1", "newpass1");
  std::string message;
  EXPECT_NE(changePfxPassword(context_, "", message), 0);
  EXPECT_EQ(readFileBytes(path()), original);
}

TEST_F(TwoKeyPfxTest, ImportBringsEveryCertificateWithItsKey) {
  writeFile(path(),
            pfxOfPairs({first_.get(), second_.get()}, {testKey(3), testKey(4)}, "abcdefg1"));
  std::string message;
  ASSERT_EQ(importUserCert(context_, path(), "abcdefg1", message), 0) << message;
  const std::vector<platform::StoredCert> my =
      platform_.certStores.openSystemStore("MY")->certificates();
  ASSERT_EQ(my.size(), 2u);
  for (const platform::StoredCert& cert : my) {
    ASSERT_TRUE(cert.keyProvider) << "a certificate without its key";
    std::optional<std::string> pem =
        platform_.certStores.keyContainers().read(cert.keyProvider->container);
    ASSERT_TRUE(pem);
    X509Ptr x509 = certificateFromDer(cert.der);
    EvpPkeyPtr key = privateKeyFromPem(*pem);
    ASSERT_TRUE(x509 && key);
    EXPECT_EQ(X509_check_private_key(x509.get(), key.get()), 1);
  }
}

// ---------------------------------------------------------------------------------------
// Iteration counts far past any real file are refused before anything is derived.

// A PFX whose MAC claims `iterations` (the MAC itself no longer matches, which does not
// matter: the count is refused before it is checked).
std::string pfxWithMacIterations(long iterations) {
  TestChain chain = makeChain();
  Pkcs12Ptr pfx(PKCS12_create("abcdefg1", nullptr, chain.endEntityKey, chain.endEntity.get(),
                              nullptr, 0, 0, 2048, 2048, 0));
  const ASN1_INTEGER* count = nullptr;
  PKCS12_get0_mac(nullptr, nullptr, nullptr, &count, pfx.get());
  EXPECT_EQ(ASN1_INTEGER_set(const_cast<ASN1_INTEGER*>(count), iterations), 1);
  return platform::encodePkcs12(pfx.get());
}

// A PFX without a MAC whose encrypted safe claims `iterations`.
void patchSafeIterations(PKCS12* pfx, long iterations);

std::string pfxWithSafeIterations(long iterations) {
  platform::loadLegacyProvider();  // RC2
  TestChain chain = makeChain();
  Pkcs12Ptr pfx(PKCS12_create("abcdefg1", nullptr, chain.endEntityKey, chain.endEntity.get(),
                              nullptr, NID_pbe_WithSHA1And3_Key_TripleDES_CBC,
                              NID_pbe_WithSHA1And40BitRC2_CBC, 2048, -1, 0));
  if (!pfx) return std::string();
  patchSafeIterations(pfx.get(), iterations);
  return platform::encodePkcs12(pfx.get());
}

void patchSafeIterations(PKCS12* pfx, long iterations) {
  SafesPtr safes(PKCS12_unpack_authsafes(pfx));
  for (int i = 0; i < sk_PKCS7_num(safes.get()); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes.get(), i);
    if (OBJ_obj2nid(safe->type) != NID_pkcs7_encrypted) continue;
    // The same salt, so only the count differs.
    X509_ALGOR* algorithm = safe->d.encrypted->enc_data->algorithm;
    PBEPARAM* params = static_cast<PBEPARAM*>(
        ASN1_TYPE_unpack_sequence(ASN1_ITEM_rptr(PBEPARAM), algorithm->parameter));
    ASSERT_NE(params, nullptr);
    X509_ALGOR* claimed =
        PKCS5_pbe_set(NID_pbe_WithSHA1And40BitRC2_CBC, static_cast<int>(iterations),
                      params->salt->data, params->salt->length);
    PBEPARAM_free(params);
    X509_ALGOR_free(safe->d.encrypted->enc_data->algorithm);
    safe->d.encrypted->enc_data->algorithm = claimed;
  }
  EXPECT_EQ(PKCS12_pack_authsafes(pfx, safes.get()), 1);
}

TEST(PfxIterationLimitTest, ABillionIterationsAreRefusedAsAnUnreadableFile) {
  TestPlatform platform;
  Context context(platform.services(), GatewayEndpoint{});
  const std::string macPath = platform.home.path("mac.pfx");
  writeFile(macPath, pfxWithMacIterations(1'000'000'000));
  EXPECT_EQ(checkPfxFile(macPath, "abcdefg1"), 52201);

  // The load dialog says the file cannot be loaded, not that the password is wrong.
  std::string path = macPath;
  std::string password = "abcdefg1";
  Pkcs12Ptr loaded;
  EXPECT_EQ(loadPfxWithDialog(context, path, password, "", "", true, loaded), code::kUserCancelled);
  EXPECT_EQ(platform.ui.messageTexts(), std::vector<std::string>{kLoadFailed});

  Pkcs12Ptr safe = platform::decodePkcs12(pfxWithSafeIterations(1'000'000'000));
  ASSERT_TRUE(safe);
  EXPECT_FALSE(platform::pfxIterationsWithinLimit(safe.get()));
  EXPECT_FALSE(platform::parsePfx(safe.get(), "abcdefg1"));
}

TEST(PfxIterationLimitTest, CountsUpToTheLimitStillOpen) {
  // Just inside the limit is not derived here (it would take seconds); the limit itself
  // is checked against the parameters, and a usual file opens.
  Pkcs12Ptr limit = platform::decodePkcs12(pfxWithSafeIterations(platform::kMaxPfxIterations));
  ASSERT_TRUE(limit);
  EXPECT_TRUE(platform::pfxIterationsWithinLimit(limit.get()));
  Pkcs12Ptr past = platform::decodePkcs12(pfxWithSafeIterations(platform::kMaxPfxIterations + 1));
  EXPECT_FALSE(platform::pfxIterationsWithinLimit(past.get()));
  Pkcs12Ptr usual = platform::decodePkcs12(pfxWithSafeIterations(2048));
  ASSERT_TRUE(usual);
  EXPECT_TRUE(platform::parsePfx(usual.get(), "abcdefg1"));
}

// ---------------------------------------------------------------------------------------
// Paths from the gateway and files of another kind.

TEST(GatewayPathTemplateTest, TemplatesLeavingTheHomeFolderGiveTheDefaultUnderNosk) {
  TestPlatform platform;
  const std::string home = platform.home.home();
  struct Case {
    const char* folder;
    const char* file;
    std::string expected;
  };
  const Case cases[] = {
      {R"(#userHome#\\..\\..)", "victim.txt", home + "/NOSK/.pfx"},
      {R"(#userHome#\\NOSK)", R"(..\\..\\..\\etc\\victim)", home + "/NOSK/.pfx"},
      {"/etc", "victim", home + "/NOSK/.pfx"},
      {"~/../x", "a.pfx", home + "/NOSK/.pfx"},
      // Inside the home folder, even through "..", the template is kept.
      {R"(#userHome#\\a\\..\\NOSK)", "a.pfx", home + "/NOSK/a.pfx"},
      {"#userHome#/NOSK/", "#cn#.pfx", home + "/NOSK/.pfx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder + std::string(" + ") + c.file);
    GatewaySimProcess sim(std::string(R"({"sysConfig": {"default.pfxFilePath": ")") + c.folder +
                          R"(", "default.pfxFileName": ")" + c.file + R"("}})");
    ASSERT_TRUE(sim.ready()) << sim.error();
    Context context(platform.services(), sim.endpoint());
    EXPECT_EQ(context.config.userPfxFilePath(), c.expected);
    EXPECT_EQ(sim.stop(), 0);
  }
}

TEST(PfxSaveTargetTest, OnlyANewFileOrAPfxIsReplaced) {
  TestPlatform platform;
  TestChain chain = makeChain();
  const std::string certText = pkcs7ChainBase64({chain.intermediate.get(), chain.endEntity.get()});
  const std::string keyPem = privateKeyToPem(chain.endEntityKey);
  const std::string document = platform.home.path("home/notes.txt");
  fs::create_directories(platform.home.home());
  writeFile(document, "my notes\n");
  EXPECT_EQ(writePfxFile(certText, keyPem, document, "abcdefg1"), 52113);
  EXPECT_EQ(readFileBytes(document), "my notes\n");

  const std::string pfx = platform.home.path("home/user.pfx");
  EXPECT_EQ(writePfxFile(certText, keyPem, pfx, "abcdefg1"), 0);
  EXPECT_EQ(writePfxFile(certText, keyPem, pfx, "abcdefg2"), 0);
  EXPECT_EQ(checkPfxFile(pfx, "abcdefg2"), 0);
}

// ---------------------------------------------------------------------------------------
// The state root: others may not write it, one VALO at a time, leftovers removed.

class StateRootTest : public ::testing::Test {
 protected:
  StateRootTest() {
    home_.setVariable("VALO_GATEWAY_URL",
                      "https://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/VEZIR/api/");
  }
  CliRun runCall() { return runCli(home_.tmp(), {"call", "getClientVersion"}); }

  TempHome home_;
};

TEST_F(StateRootTest, AFolderOthersCanWriteIsRefusedWithTheFix) {
  for (const char* folder : {"", "/registry", "/keys", "/certstores"}) {
    SCOPED_TRACE(folder);
    const std::string path = home_.valoHome() + folder;
    fs::create_directories(path);
    ASSERT_EQ(::chmod(path.c_str(), 0777), 0);
    const CliRun run = runCall();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("chmod go-w '" + path + "'"), std::string::npos) << run.err;
    ASSERT_EQ(::chmod(path.c_str(), 0700), 0);
  }
  // Fixed, the program goes on (and fails only for want of a gateway).
  EXPECT_EQ(runCall().err.find("chmod"), std::string::npos);
}

TEST_F(StateRootTest, AFolderOfAnotherUserIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a folder away needs root";
  fs::create_directories(home_.valoHome() + "/keys");
  ASSERT_EQ(::chown((home_.valoHome() + "/keys").c_str(), 12345, 12345), 0);
  const CliRun run = runCall();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("belongs to another user (uid 12345)"), std::string::npos) << run.err;
}

TEST_F(StateRootTest, ASecondValoInTheSameHomeGivesUpAndSaysWhy) {
  const std::string leftover = home_.valoHome() + "/tmp/NOSabc123";
  fs::create_directories(home_.valoHome() + "/tmp");
  writeFile(leftover, "a key under a password that is no secret");
  {
    std::optional<platform::StateRootLock> busy =
        platform::StateRootLock::acquire(home_.valoHome(), std::chrono::milliseconds(0));
    ASSERT_TRUE(busy);
    const CliRun run = runCall();
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("another VALO is working in this home"), std::string::npos) << run.err;
    // What another program may still be using stays while it works.
    EXPECT_TRUE(fs::exists(leftover));
  }
  // Alone, the next start removes what a killed run left.
  runCall();
  EXPECT_FALSE(fs::exists(leftover));
}

TEST_F(StateRootTest, ALockFileThatCannotBeOpenedIsNamedNotBlamedOnAnotherValo) {
  // A folder where the lock file goes: no one, root included, opens it for writing.
  fs::create_directories(home_.valoHome() + "/.lock");
  const CliRun run = runCall();
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open the lock file " + home_.valoHome() + "/.lock: "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("another VALO"), std::string::npos) << run.err;
}

TEST(StateRootLockTest, TakenAgainInTheSameProcessAtOnce) {
  TempHome home;
  auto outer = platform::StateRootLock::acquire(home.valoHome(), std::chrono::milliseconds(0));
  ASSERT_TRUE(outer);
  auto inner = platform::StateRootLock::acquire(home.valoHome(), std::chrono::milliseconds(0));
  EXPECT_TRUE(inner);
}

// ---------------------------------------------------------------------------------------
// Two writers of one PFX: the second waits and then works on the first one's file.

TEST(PfxWriterLockTest, APasswordChangeWaitsForAnotherWriterOfTheFile) {
  TestPlatform platform;
  Context context(platform.services(), GatewayEndpoint{});
  const std::string path = platform.home.path("home/NOSK/user.pfx");
  fs::create_directories(platform.home.path("home/NOSK"));
  TestChain chain = makeChain();
  const std::string certText = pkcs7ChainBase64({chain.endEntity.get()});
  const std::string keyPem = privateKeyToPem(chain.endEntityKey);
  ASSERT_EQ(writePfxFile(certText, keyPem, path, "oldpass1"), 0);
  context.config.set("env.userPfxFilePath", path);
  context.config.set("pfx.pwd.minLen", "8");
  platform.ui.queueDialogAnswer(Answer{std::nullopt,
                                       {{"currentPassword", "oldpass1"},
                                        {"newPassword", "fromcli1"},
                                        {"confirmation", "fromcli1"}}});

  // Another program (the window) is changing the file.
  std::optional<FileLock> window =
      platform::lockFileForWriting(platform.home.valoHome(), path, std::chrono::milliseconds(0));
  ASSERT_TRUE(window);
  std::future<int> terminal = std::async(std::launch::async, [&context] {
    std::string message;
    return changePfxPassword(context, "", message);
  });
  EXPECT_EQ(terminal.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
  EXPECT_EQ(checkPfxFile(path, "oldpass1"), 0) << "the file changed under another writer";
  ASSERT_EQ(writePfxFile(certText, keyPem, path, "fromwin1"), 0);
  window.reset();

  // The terminal's change was made for the old file; it cannot be applied to the new one.
  EXPECT_NE(terminal.get(), 0);
  EXPECT_EQ(checkPfxFile(path, "fromwin1"), 0);
}

// ---------------------------------------------------------------------------------------
// A PKCS#7 of hundreds of CA certificates.

TEST(LongChainTest, FiveHundredAndOneCertificatesAllReachRootOnce) {
  TestPlatform platform;
  std::vector<X509Ptr> owned;
  std::vector<X509*> certs;
  for (int i = 0; i < 501; ++i) {
    CertOptions options;
    options.subject = {{"CN", "Root " + std::to_string(i)}};
    options.subjectKey = testKey(0);
    options.serialHex = std::to_string(1000 + i);
    options.constraints = CertOptions::Constraints::kCa;
    owned.push_back(makeCert(options));
    certs.push_back(owned.back().get());
  }
  const std::string chain = pkcs7ChainBase64(certs);
  ASSERT_EQ(installCertChain(platform.certStores, platform.registry, chain), 0);
  ASSERT_EQ(installCertChain(platform.certStores, platform.registry, chain), 0);
  const std::vector<platform::StoredCert> root =
      platform.certStores.openSystemStore("ROOT")->certificates();
  ASSERT_EQ(root.size(), certs.size());
  for (size_t i = 0; i < certs.size(); ++i) EXPECT_EQ(root[i].der, certificateDer(certs[i]));

  // Another program's add is seen by the next one of this process.
  platform::FileCertStores other(platform.home.valoHome());
  CertOptions late;
  late.subject = {{"CN", "Root 0"}};
  late.subjectKey = testKey(0);
  late.serialHex = "1000";
  late.notBefore = "20250101000000Z";
  late.constraints = CertOptions::Constraints::kCa;
  X509Ptr newer = makeCert(late);
  ASSERT_EQ(other.openSystemStore("ROOT")->addNewer({certificateDer(newer.get()), {}, "", ""}),
            platform::AddOutcome::kReplaced);
  EXPECT_EQ(
      platform.certStores.openSystemStore("ROOT")->addNewer({certificateDer(certs[0]), {}, "", ""}),
      platform::AddOutcome::kKept);
  EXPECT_EQ(platform.certStores.openSystemStore("ROOT")->certificates().size(), certs.size());
}

// ---------------------------------------------------------------------------------------
// Control characters from certificates never reach the terminal raw.

TEST(TerminalTextTest, ControlCharactersAreShownEscaped) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"A123456789\x1b[2J", "A123456789\\x1b[2J"},
      {"bell\x07", "bell\\x07"},
      {"line\r\n憑證序號: 00", "line\\r\\n憑證序號: 00"},
      {"tab\tdel\x7f", "tab\\tdel\\x7f"},
      {"csi\xc2\x9b"
       "31m",
       "csi\\u009b31m"},
      {"王小明 é", "王小明 é"},
  };
  for (const Case& c : cases) EXPECT_EQ(cli::terminalSafe(c.text), c.shown);
  // The program's own messages keep their line breaks; their other controls do not pass.
  EXPECT_EQ(cli::terminalSafe("one\ntwo\x1b]0;x\x07", true), "one\ntwo\\x1b]0;x\\x07");
}

TEST(TerminalTextTest, AMessageBoxWritesNoEscapeToTheTerminal) {
  std::istringstream in;
  std::ostringstream out;
  cli::TerminalUiOptions options;
  cli::TerminalUi ui(in, out, options);
  ui.messageBox("CN=\x1b[31mevil\r\n  CN: forged");
  EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Core dumps.

TEST(CoreDumpTest, TheProgramsTurnThemOff) {
  // In a child, so this test program keeps its own settings.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool off = valo::disableCoreDumps();
    rlimit limit{};
    ::getrlimit(RLIMIT_CORE, &limit);
    ::_exit(off && limit.rlim_cur == 0 && limit.rlim_max == 0 &&
                    ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0
                ? 0
                : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace valo::test
