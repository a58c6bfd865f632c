// Every gateway action the client uses, under every way a gateway exchange breaks: each
// gives its operation's own code and message, shows nothing but the transport's one box
// for a network failure, keeps every file whole and leaves the session key alone.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <tuple>

#include "app/startup_check.h"
#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "core/result_codes.h"
#include "ops/cert_application.h"
#include "ops/cert_download.h"
#include "ops/cert_query.h"
#include "ops/cert_renewal.h"
#include "ops/lifecycle_fixture.h"
#include "ops/sim_certs.h"
#include "ops/user_cert_backup.h"
#include "pki/cert_info.h"
#include "pki/pfx_file.h"
#include "session/function_status.h"
#include "session/login_session.h"
#include "session/one_time_password.h"
#include "session/registry_settings.h"

namespace valo::test {
namespace {

enum class Fault { kHttp500, kEmptyBody, kWrongKey, kNotXml, kConnectionReset, kTimeOut };

// Long past the client's time-out; the simulator ends the wait when it stops.
constexpr int kLongDelayMs = 600000;
// The steps before the faulted one share it: long enough for any of their answers on a
// loaded machine under the sanitizers.
constexpr long kShortTimeOutMs = 4000;

const char* faultName(Fault fault) {
  switch (fault) {
    case Fault::kHttp500:
      return "Http500";
    case Fault::kEmptyBody:
      return "EmptyBody";
    case Fault::kWrongKey:
      return "WrongKey";
    case Fault::kNotXml:
      return "NotXml";
    case Fault::kConnectionReset:
      return "ConnectionReset";
    case Fault::kTimeOut:
      return "TimeOut";
  }
  return "";
}

// The simulator's fault, for the action's first call only.
nlohmann::json faultJson(Fault fault) {
  nlohmann::json json;
  switch (fault) {
    case Fault::kHttp500:
      json = {{"httpStatus", 500}};
      break;
    case Fault::kEmptyBody:
      json = {{"emptyBody", true}};
      break;
    case Fault::kWrongKey:
      json = {{"wrongKey", true}};
      break;
    case Fault::kNotXml:
      json = {{"notXml", true}};
      break;
    case Fault::kConnectionReset:
      json = {{"resetConnection", true}};
      break;
    case Fault::kTimeOut:
      json = {{"delayMs", kLongDelayMs}};
      break;
  }
  json["times"] = 1;
  return json;
}

bool isNetworkFault(Fault fault) {
  return fault == Fault::kConnectionReset || fault == Fault::kTimeOut;
}

// What the operation answers for a post that gives 1 (bad status, empty body, a reply that
// does not open), for a post that gives 59999 (network), and for a reply that is not XML.
struct Codes {
  int postFailed;
  int networkError;
  int notXml;
};

// How the operation words its message for a code.
enum class Message {
  kCodeText,     // the error text of the code
  kCodeTextRtn,  // the error text followed by the gateway's message in parentheses
  kEmpty,        // nothing, whatever the code
  kNone,         // the operation has no message
};

class FaultInjectionTest;
using Run = int (*)(FaultInjectionTest&, std::string& message);
using SetUp = void (*)(FaultInjectionTest&);

struct ActionCase {
  const char* name;
  const char* action;  // the faulted one
  Codes codes;
  Message message = Message::kCodeText;
  bool loggedIn = true;
  const char* fnStatus = "11001";
  const char* store = "pfx";  // primary store, to write and to read
  // A key made before the faulted step stays for a later continuation: a new key file or
  // container, and its record in the registry.
  bool makesKey = false;
  // The certificate is stored before the faulted step: a new PFX file or store entries.
  bool storedBeforeFault = false;
  // Where a lost reply costs the most (the login, the logout and every step that makes
  // or stores a certificate) every fault is tried. The other actions get one fault per
  // kind of post result (a failed post, a network error, a reply that is not XML): the
  // rest reach them through the same transport and envelopes.
  bool everyFault = false;
  // A reply past the time-out costs the whole time-out: it is tried on one action of each
  // kind (the login, and the application, renewal and activation report).
  bool timeOutToo = false;
  // Files the operation starts from, made before the files are compared; may be null.
  SetUp setUp = nullptr;
  Run run = nullptr;
};

// Failures name the case, not its bytes.
void PrintTo(const ActionCase& row, std::ostream* out) { *out << row.name; }
void PrintTo(Fault fault, std::ostream* out) { *out << faultName(fault); }

// Every regular file under the folder, by path, with its bytes.
using FileSnapshot = std::map<std::string, std::string>;

FileSnapshot snapshot(const std::string& root) {
  FileSnapshot files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    // The simulator's own journal and outbox live in the temporary home as well.
    if (!entry.is_regular_file() || path.find("/valo-gateway-sim-") != std::string::npos) continue;
    files[path] = readFileBytes(path).value_or("");
  }
  return files;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isPrivateKeyPem(const std::string& text) {
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  EvpPkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  return key != nullptr;
}

bool isCertificateDer(const std::string& der) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
  return cert != nullptr && p == reinterpret_cast<const unsigned char*>(der.data()) + der.size();
}

class FaultInjectionTest : public LifecycleTest,
                           public ::testing::WithParamInterface<std::tuple<ActionCase, Fault>> {
 public:
  using LifecycleTest::answerLoad;
  using LifecycleTest::answerSave;
  Context& ctx() { return context(); }
  TestPlatform& platform() { return platform_; }
  std::string pfxPath(const std::string& name) { return platform_.home.path("home/" + name); }

  // The user's current certificate as a PFX file, the configured one, for the renewal.
  void writeCurrentPfx() {
    const std::string path = pfxPath("current.pfx");
    ASSERT_EQ(writePfxFile(base64Encode(current_.der), current_.keyPem, path, kPfxPassword), 0);
    context().config.set("env.userPfxFilePath", path);
  }
  void installCurrentInMy() {
    ASSERT_EQ(platform_.certStores.openSystemStore("MY")->addNewer(
                  {current_.der, std::nullopt, "", current_.keyPem}),
              platform::AddOutcome::kAdded);
  }
  // The current certificate's key as the key file a download pairs it with.
  void writeCurrentKeyFile() {
    std::filesystem::create_directories(keyFolder());
    std::ofstream(keyFolder() + "/20250101000000000.p8") << current_.keyPem;
  }

  SimCert current_ = simCertFor(kCn, "41", "Y", 5);

 protected:
  enum class FileKind {
    kPfx,
    kKey,
    kStoreEntry,
    kStoreLock,
    kRegistry,
    kHeldCopy,
    kTemporary,
    kOther
  };

  FileKind kindOf(const std::string& path) const {
    const std::string name = std::filesystem::path(path).filename().string();
    const std::string state = platform_.home.valoHome() + "/";
    const auto under = [&path](const std::string& folder) { return path.rfind(folder, 0) == 0; };
    // Each store keeps its writers' lock file for good; it holds nothing.
    if (name == ".lock" && under(state + "certstores/")) return FileKind::kStoreLock;
    // The lock files of PFX writers stay too, and hold nothing either.
    if (under(state + "locks/")) return FileKind::kStoreLock;
    // The public certificate of a PFX file the operation opened: no key, kept for the
    // expiry check whatever the operation's result.
    if (under(state + "held-pfx/")) return FileKind::kHeldCopy;
    if (name[0] == '.' || under(platform_.home.tmp() + "/") || under(state + "tmp/")) {
      return FileKind::kTemporary;
    }
    if (endsWith(name, ".pfx")) return FileKind::kPfx;
    if (endsWith(name, ".p8") || under(state + "keys/")) return FileKind::kKey;
    if (under(state + "certstores/")) return FileKind::kStoreEntry;
    if (under(state + "registry/")) return FileKind::kRegistry;
    return FileKind::kOther;
  }

  bool isWhole(FileKind kind, const std::string& path, const std::string& bytes) {
    switch (kind) {
      case FileKind::kPfx:
        return openPfx(path).has_value();
      case FileKind::kKey:
        return isPrivateKeyPem(bytes);
      case FileKind::kStoreEntry:
        return !endsWith(path, ".der") || isCertificateDer(bytes);
      case FileKind::kRegistry:
        return bytes.empty() || bytes.back() == '\n';
      default:
        return true;
    }
  }

  nlohmann::json scenario(const ActionCase& row, Fault fault) {
    nlohmann::json cert = current_.json;
    cert["_der"] = base64Encode(current_.der);
    // The issuer as the gateway names it, in the order a PFX file's issuer is described.
    cert["issuer"] = "CN=Test CA, OU=Unit, O=Test Org, C=TW";
    nlohmann::json user = {{"id", kUserId},
                           {"password", kPassword},
                           {"cn", kCn},
                           {"fnStatus", row.fnStatus},
                           {"certCount", 1},
                           {"effectCertCount", 1},
                           {"certs", nlohmann::json::array({cert})},
                           {"phone", "0912345678"}};
    nlohmann::json setting = {{"regPath", "Software\\Fault"},
                              {"regName", "written"},
                              {"regValue", "1"},
                              {"regValueType", "DW"}};
    nlohmann::json faults = nlohmann::json::object();
    faults[row.action] = faultJson(fault);
    return {{"users", nlohmann::json::array({user})},
            {"registrySettings", nlohmann::json::array({setting})},
            {"faults", faults}};
  }

  void prepare(const ActionCase& row, Fault fault) {
    if (fault == Fault::kTimeOut) replyTimeoutMs_ = kShortTimeOutMs;
    const nlohmann::json json = scenario(row, fault);
    if (!row.loggedIn) {
      ASSERT_NO_FATAL_FAILURE(start(json.dump()));
    } else {
      nlohmann::json extra = json;
      extra.erase("users");
      extra["user"] = json["users"][0];
      ASSERT_NO_FATAL_FAILURE(startUser(row.fnStatus, json["users"][0]["certs"], extra));
      context().config.set("env.read.primaryCertStore", row.store);
      context().config.set("cert.readOrder", row.store);
      useStores(row.store, "");
    }
    if (row.setUp != nullptr) row.setUp(*this);
  }
};

// The operations, each from the state its row describes.
int runCheckVersion(FaultInjectionTest& t, std::string& message) {
  return checkClientVersion(t.ctx(), message);
}
int runLogin(FaultInjectionTest& t, std::string& message) {
  std::string phone;
  std::string email;
  return login(t.ctx(), "A123456789", "demo1234", message, phone, email);
}
int runLogout(FaultInjectionTest& t, std::string& message) { return logout(t.ctx(), message); }
int runKeepAlive(FaultInjectionTest& t, std::string&) {
  keepAlive(t.ctx());
  return code::kSuccess;
}
int runFnStatus(FaultInjectionTest& t, std::string& message) {
  FunctionStatus status;
  return queryFnStatus(t.ctx(), "A123456789-00-00", message, status);
}
int runSendOtp(FaultInjectionTest& t, std::string& message) {
  return postSendOtp(t.ctx(), "1", "1", message);
}
int runVerifyOtp(FaultInjectionTest& t, std::string& message) {
  return postVerifyOtp(t.ctx(), "123456", message);
}
int runRegistrySettings(FaultInjectionTest& t, std::string&) {
  return applyRegistrySettings(t.ctx());
}
int runServerCertInfo(FaultInjectionTest& t, std::string& message) {
  ParamMap fields;
  return queryServerCertInfo(t.ctx(), "A123456789", fields, message);
}
int runClientCertInfo(FaultInjectionTest& t, std::string&) {
  ParamMap info;
  return queryClientCertInfo(t.ctx(), "A123456789", info);
}
int runBackup(FaultInjectionTest& t, std::string& message) {
  return backupUserCert(t.ctx(), "A123456789", message);
}
int runApplication(FaultInjectionTest& t, std::string& message) {
  t.platform().ui.queueAgreementAnswer(true);
  t.answerSave(t.pfxPath("applied.pfx"));
  return applyNewCert(t.ctx(), "A123456789-00-00", message);
}
void currentPfx(FaultInjectionTest& t) { t.writeCurrentPfx(); }
void currentKeyFile(FaultInjectionTest& t) { t.writeCurrentKeyFile(); }
void currentInMy(FaultInjectionTest& t) { t.installCurrentInMy(); }

int runRenewal(FaultInjectionTest& t, std::string& message) {
  t.platform().ui.queueAgreementAnswer(true);
  t.answerLoad();
  t.answerSave(t.pfxPath("renewed.pfx"));
  return renewUserCert(t.ctx(), "A123456789-00-00", message);
}
int runDownload(FaultInjectionTest& t, std::string& message) {
  t.answerSave(t.pfxPath("downloaded.pfx"));
  return downloadUserCert(t.ctx(), "A123456789-00-00", message);
}

const ActionCase kActions[] = {
    {.name = "checkVersion",
     .action = "checkVersion",
     .codes = {53701, 53701, 53703},
     .loggedIn = false,
     .run = runCheckVersion},
    // A configuration that does not load is silent; the login itself succeeds.
    {.name = "getSysCfg",
     .action = "getSysCfg",
     .codes = {0, 0, 0},
     .message = Message::kCodeTextRtn,
     .loggedIn = false,
     .run = runLogin},
    {.name = "doLogin",
     .action = "doLogin",
     .codes = {1, 59999, 53905},
     .message = Message::kCodeTextRtn,
     .loggedIn = false,
     .everyFault = true,
     .timeOutToo = true,
     .run = runLogin},
    {.name = "doLogout",
     .action = "doLogout",
     .codes = {1, 59999, 54001},
     .everyFault = true,
     .run = runLogout},
    {.name = "iAmAlive",
     .action = "iAmAlive",
     .codes = {0, 0, 0},
     .message = Message::kNone,
     .run = runKeepAlive},
    {.name = "getFnStatus",
     .action = "getFnStatus",
     .codes = {54103, 54103, 54105},
     .run = runFnStatus},
    {.name = "doSendOTP",
     .action = "doSendOTP",
     .codes = {1, 59999, 53905},
     .message = Message::kEmpty,
     .run = runSendOtp},
    {.name = "doVerifyOTP",
     .action = "doVerifyOTP",
     .codes = {1, 59999, 53905},
     .message = Message::kEmpty,
     .run = runVerifyOtp},
    {.name = "getRegSet",
     .action = "getRegSet",
     .codes = {1, 59999, 1},
     .message = Message::kNone,
     .run = runRegistrySettings},
    // Without the CN there is nothing to ask about.
    {.name = "getCn", .action = "getCn", .codes = {54401, 54401, 54401}, .run = runServerCertInfo},
    {.name = "qryCert", .action = "qryCert", .codes = {1, 59999, 54403}, .run = runServerCertInfo},
    {.name = "qryCert_backup",
     .action = "qryCert",
     .codes = {54603, 54603, 54603},
     .setUp = currentInMy,
     .run = runBackup},
    {.name = "qryLastActiveCert",
     .action = "qryLastActiveCert",
     .codes = {1, 1, 1},
     .message = Message::kNone,
     .run = runClientCertInfo},
    {.name = "applyCert",
     .action = "applyCert",
     .codes = {55101, 55101, 55103},
     .fnStatus = "10001",
     .makesKey = true,
     .everyFault = true,
     .timeOutToo = true,
     .run = runApplication},
    {.name = "applyCert_store",
     .action = "applyCert",
     .codes = {55101, 55101, 55103},
     .fnStatus = "10001",
     .store = "ieCertStore",
     .makesKey = true,
     .everyFault = true,
     .run = runApplication},
    {.name = "renewCert",
     .action = "renewCert",
     .codes = {1, 59999, 55201},
     .fnStatus = "01001",
     .makesKey = true,
     .everyFault = true,
     .timeOutToo = true,
     .setUp = currentPfx,
     .run = runRenewal},
    {.name = "renewCert_store",
     .action = "renewCert",
     .codes = {1, 59999, 55201},
     .fnStatus = "01001",
     .store = "ieCertStore",
     .makesKey = true,
     .everyFault = true,
     .setUp = currentInMy,
     .run = runRenewal},
    {.name = "dlCert",
     .action = "dlCert",
     .codes = {55301, 55301, 55103},
     .fnStatus = "00001",
     .everyFault = true,
     .setUp = currentKeyFile,
     .run = runDownload},
    {.name = "dlCert_store",
     .action = "dlCert",
     .codes = {55301, 55301, 55103},
     .fnStatus = "00001",
     .store = "ieCertStore",
     .everyFault = true,
     .run = runDownload},
    // The report's reply is not read: only a failed exchange fails it.
    {.name = "activeCert",
     .action = "activeCert",
     .codes = {54701, 54701, 0},
     .fnStatus = "00001",
     .storedBeforeFault = true,
     .everyFault = true,
     .timeOutToo = true,
     .setUp = currentKeyFile,
     .run = runDownload},
    {.name = "activeCert_store",
     .action = "activeCert",
     .codes = {54701, 54701, 0},
     .fnStatus = "00001",
     .store = "ieCertStore",
     .storedBeforeFault = true,
     .everyFault = true,
     .run = runDownload},
};

const Fault kFaults[] = {Fault::kHttp500, Fault::kEmptyBody,       Fault::kWrongKey,
                         Fault::kNotXml,  Fault::kConnectionReset, Fault::kTimeOut};

int expectedCode(const Codes& codes, Fault fault) {
  if (fault == Fault::kNotXml) return codes.notXml;
  return isNetworkFault(fault) ? codes.networkError : codes.postFailed;
}

TEST_P(FaultInjectionTest, GivesItsCodeAndLosesNothing) {
  const auto& [row, fault] = GetParam();
  ASSERT_NO_FATAL_FAILURE(prepare(row, fault));
  const std::string keyBefore = context().sessionKey;
  const FileSnapshot before = snapshot(platform_.home.root());
  const size_t boxesBefore = platform_.ui.messageTexts().size();

  std::string message = "stale";
  const int result = row.run(*this, message);
  if (fault == Fault::kWrongKey && result == row.codes.notXml) {
    // Under another key the padding still checks out once in a few hundred replies; the
    // text that comes out is then no XML.
    SUCCEED();
  } else {
    EXPECT_EQ(result, expectedCode(row.codes, fault)) << message;
  }

  // The fault reached the action it was meant for (a delayed call is written down only
  // when the simulator stops).
  if (fault != Fault::kTimeOut) {
    const auto posted = posts(row.action);
    ASSERT_FALSE(posted.empty());
    EXPECT_FALSE(posted.front()["fault"].is_null());
  }

  // At most the message of the code, and no box but the transport's own.
  switch (row.message) {
    case Message::kCodeText:
      EXPECT_EQ(message, formatErrorMessage(result));
      break;
    case Message::kCodeTextRtn:
      // A failure before any readable reply has no gateway message to enclose.
      if (result != code::kSuccess) {
        EXPECT_EQ(message, formatErrorMessage(result) + "()");
      } else {
        EXPECT_TRUE(message.front() == '(' && message.back() == ')') << message;
      }
      break;
    case Message::kEmpty:
      EXPECT_EQ(message, "");
      break;
    case Message::kNone:
      break;
  }
  std::vector<std::string> boxes = platform_.ui.messageTexts();
  boxes.erase(boxes.begin(), boxes.begin() + static_cast<long>(boxesBefore));
  if (isNetworkFault(fault)) {
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(boxes);
    EXPECT_EQ(boxes[0].rfind("與伺服器(127.0.0.1:" + std::to_string(sim_->httpsPort()) +
                                 ")間網路連線發生錯誤!!\n[",
                             0),
              0u)
        << boxes[0];
  } else {
    EXPECT_TRUE(boxes.empty()) << testing::PrintToString(boxes);
  }

  // The session key changes only with a login or logout that succeeded.
  const bool changesSession = runLogin == row.run || runLogout == row.run;
  if (changesSession && result == code::kSuccess) {
    EXPECT_NE(context().sessionKey, keyBefore);
  } else {
    EXPECT_EQ(context().sessionKey, keyBefore);
  }

  // Nothing half-written: every file is whole and no temporary file is left. After a
  // failure every earlier file is as it was, and new ones are only what the operation
  // keeps on purpose: the key made before the faulted step, the certificate stored
  // before it.
  const FileSnapshot after = snapshot(platform_.home.root());
  const bool failed = result != code::kSuccess;
  for (const auto& [path, bytes] : before) {
    auto found = after.find(path);
    ASSERT_NE(found, after.end()) << path << " was removed";
    if (failed && !(row.makesKey && kindOf(path) == FileKind::kRegistry)) {
      EXPECT_EQ(found->second, bytes) << path << " changed";
    }
  }
  for (const auto& [path, bytes] : after) {
    const FileKind kind = kindOf(path);
    EXPECT_NE(kind, FileKind::kTemporary) << path << " is a temporary file left behind";
    EXPECT_TRUE(isWhole(kind, path, bytes)) << path << " is not whole";
    if (failed && !before.count(path)) {
      const bool kept =
          (kind == FileKind::kKey && row.makesKey) ||
          ((kind == FileKind::kPfx || kind == FileKind::kStoreEntry) && row.storedBeforeFault) ||
          kind == FileKind::kRegistry || kind == FileKind::kStoreLock ||
          kind == FileKind::kHeldCopy;
      EXPECT_TRUE(kept) << path << " appeared";
    }
  }
}

std::string caseName(const testing::TestParamInfo<std::tuple<ActionCase, Fault>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + faultName(std::get<1>(info.param));
}

std::vector<std::tuple<ActionCase, Fault>> everyCase() {
  std::vector<std::tuple<ActionCase, Fault>> cases;
  for (const ActionCase& row : kActions) {
    for (Fault fault : kFaults) {
      const bool onePerKind =
          fault == Fault::kHttp500 || fault == Fault::kNotXml || fault == Fault::kConnectionReset;
      if (fault == Fault::kTimeOut ? row.timeOutToo : row.everyFault || onePerKind) {
        cases.emplace_back(row, fault);
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryAction, FaultInjectionTest, testing::ValuesIn(everyCase()), caseName);

// A reply lost after the gateway issued the certificate loses nothing: the key made for
// the request is still here, and the download the gateway now offers pairs the
// certificate with it.
class LostReplyTest : public FaultInjectionTest {};

TEST_P(LostReplyTest, ALaterDownloadFinishesWithTheKeptKey) {
  const auto& [row, fault] = GetParam();
  ASSERT_NO_FATAL_FAILURE(prepare(row, fault));
  std::string message;
  ASSERT_EQ(row.run(*this, message), expectedCode(row.codes, fault));

  platform_.ui = platform::ScriptedUi();
  const std::string downloaded = pfxPath("downloaded.pfx");
  answerSave(downloaded);
  ASSERT_EQ(downloadUserCert(context(), kCn, message), code::kSuccess) << message;

  if (std::string(row.store) == "pfx") {
    const auto contents = openPfx(downloaded);
    ASSERT_TRUE(contents.has_value());
    ASSERT_NE(contents->key, nullptr);
    EXPECT_EQ(X509_check_private_key(contents->certificate.get(), contents->key.get()), 1);
    EXPECT_NE(serialText(contents->certificate.get()), "41");
  } else {
    const auto my = platform_.certStores.openSystemStore("MY")->certificates();
    ASSERT_FALSE(my.empty());
    EXPECT_NE(my.back().der, current_.der);
    EXPECT_TRUE(my.back().keyProvider.has_value());
  }
}

// Every action whose lost reply leaves an issued certificate behind, with the reply lost
// once the gateway had done its work.
std::vector<std::tuple<ActionCase, Fault>> lostReplyCases() {
  std::vector<std::tuple<ActionCase, Fault>> cases;
  for (const ActionCase& row : kActions) {
    if (row.makesKey) cases.emplace_back(row, Fault::kEmptyBody);
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(IssuingActions, LostReplyTest, testing::ValuesIn(lostReplyCases()),
                         caseName);

}  // namespace
}  // namespace valo::test
