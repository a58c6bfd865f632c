#include "app/script_bridge.h"

#include <openssl/rand.h>
#include <sys/stat.h>

#include <array>
#include <charconv>

#include "app/bridge_reply.h"
#include "app/client_core.h"
#include "app/post_login_checks.h"
#include "core/result_codes.h"
#include "platform/state_root.h"

namespace valo {
namespace {

using enum BridgeReturn;

// The methods that talk to the gateway, resolving a CN through it included, hold the state
// root's lock; the ones that only read or write local files do not.
constexpr BridgeLocking kLocal = BridgeLocking::kNone;
constexpr BridgeLocking kGateway = BridgeLocking::kHeld;

constexpr std::array<BridgeMethod, 24> kMethods = {{
    {"doTest", 1, kNothing, {"id"}, kLocal},
    {"iAmAlive", 0, kNothing, {}, BridgeLocking::kHeldQuietly},
    {"getClientPfxFilePath", 0, kText, {}, kLocal},
    {"getClientVersion", 0, kText, {}, kLocal},
    {"doLogin", 2, kText, {"id", "password"}, kGateway},
    {"doLogout", 1, kShort, {"id"}, kGateway},
    {"getFnStatus", 1, kText, {"id"}, kGateway},
    {"crtNewCert", 1, kText, {"id"}, kGateway},
    {"replaceCert", 1, kText, {"id"}, kGateway},
    {"dlCert", 1, kText, {"id"}, kGateway},
    {"qrySvrCertInfo", 1, kText, {"id"}, kGateway},
    {"qryClntCertInfo", 1, kText, {"id"}, kGateway},
    {"qryIECertInfo", 1, kText, {"id"}, kGateway},
    {"impUserCert", 1, kText, {"id"}, kLocal},
    {"bakUserCert", 1, kText, {"id"}, kGateway},
    {"changePfxPwd", 1, kText, {"id"}, kLocal},
    {"deployCert", 1, kText, {"id"}, kGateway},
    {"openFileManager", 1, kNothing, {"path"}, kLocal},
    {"closeApp", 0, kNothing, {}, kLocal},
    {"getRandom", 0, kText, {}, kLocal},
    {"isDepCertAuto", 0, kText, {}, kLocal},
    {"isClientDepCertAble", 0, kText, {}, kLocal},
    {"sendOtp", 2, kText, {"channel", "op-type"}, kGateway},
    {"validateOtp", 1, kText, {"code"}, kGateway},
}};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

BridgeReply textReply(std::string text) { return {kText, std::move(text), 0}; }

// The reply of a call that did not run or failed unexpectedly: code 1, "不明的錯誤", as a
// failed operation of that method answers it.
BridgeReply failureReply(std::string_view method) {
  const int code = code::kUnknownError;
  if (method == "doLogout") return {kShort, {}, static_cast<int16_t>(code)};
  for (const BridgeMethod& m : kMethods) {
    if (m.name == method && m.returns == kNothing) return {};
  }
  return textReply(codeReply(code, formatErrorMessage(code)));
}

// A number drawn from the system's cryptographic source, in 0 to 1 inclusive; 0 when the
// source fails.
double drawRandomFraction() {
  uint32_t value = 0;
  if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) value = 0;
  return value / 4294967295.0;
}

// "%f" of the C locale: six decimals after a dot. The window's toolkit takes the locale
// from the environment, where printf would write "0,123456" under a decimal comma.
std::string sixDecimals(double value) {
  char number[64];
  const std::to_chars_result written =
      std::to_chars(number, number + sizeof number, value, std::chars_format::fixed, 6);
  return std::string(number, written.ptr);
}

// What the window says when another VALO keeps the home's lock: the state root named, the
// call not run.
std::string homeBusyText(const std::string& stateRoot) {
  return "另一個 VALO 程式正在這個資料夾中作業, 本次操作未執行:\n  " + stateRoot +
         "\n請等候它完成後再試一次。";
}

std::string homeUnusableText(const std::string& problem) {
  return "無法使用這個程式的資料夾, 本次操作未執行:\n  " + problem;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::span<const BridgeMethod> bridgeMethods() { return kMethods; }

const BridgeMethod* findBridgeMethod(std::string_view name) {
  for (const BridgeMethod& m : kMethods) {
    if (equalsIgnoringAsciiCase(m.name, name)) return &m;
  }
  return nullptr;
}

ScriptBridge::ScriptBridge(Context& context, std::function<void()> closeWindow)
    : context_(context), closeWindow_(std::move(closeWindow)) {}

ScriptBridge::~ScriptBridge() = default;

ClientCore& ScriptBridge::core() {
  if (!core_) core_ = std::make_unique<ClientCore>();
  return *core_;
}

std::optional<BridgeReply> ScriptBridge::call(std::string_view name,
                                              const std::vector<std::string>& arguments) {
  const BridgeMethod* method = findBridgeMethod(name);
  if (method == nullptr || static_cast<int>(arguments.size()) != method->parameterCount) {
    return std::nullopt;
  }
  const std::string_view canonical = method->name;
  // Held until the reply is made; declared outside the try so a failure releases it too.
  std::optional<platform::StateRootLock> homeLock;
  try {
    if (method->locking != BridgeLocking::kNone) {
      const std::string stateRoot = context_.platform.environment.stateRoot();
      homeLock = platform::lockStateRootForWork(stateRoot);
      if (!homeLock) {
        if (method->locking == BridgeLocking::kHeld) {
          const std::optional<std::string> problem = platform::stateRootLockFileProblem(stateRoot);
          context_.platform.ui.messageBox(problem ? homeUnusableText(*problem)
                                                  : homeBusyText(stateRoot));
        }
        return failureReply(canonical);
      }
    }
    if (canonical == "doTest") return BridgeReply{};
    if (canonical == "getClientVersion") {
      return textReply(ReplyBuilder(0, "").add("clientVersion", kClientVersion).str());
    }
    if (canonical == "getClientPfxFilePath") {
      const std::string path = context_.config.userPfxFilePath();
      return textReply(ReplyBuilder(0, "")
                           .add("pfxFilePath", path)
                           .add("pfxFileExist", pathExists(path) ? "Y" : "N")
                           .str());
    }
    if (canonical == "openFileManager") {
      core().openFileManager(context_, arguments[0]);
      return BridgeReply{};
    }
    if (canonical == "closeApp") {
      if (closeWindow_) closeWindow_();
      return BridgeReply{};
    }
    if (canonical == "doLogin") {
      std::string message;
      std::string phone;
      std::string email;
      const int result = core().login(context_, arguments[0], arguments[1], message, phone, email);
      if (result != code::kSuccess) return textReply(codeReply(result, message));
      // Whatever the checks do, the reply that follows is the success reply: the session
      // key is set, and a failure reply would leave the page logged out of a live session.
      try {
        runPostLoginChecks(context_);
      } catch (...) {
      }
      return textReply(ReplyBuilder(result, message).add("phone", phone).add("email", email).str());
    }
    if (canonical == "doLogout") {
      std::string message;
      const int result = core().logout(context_, message);
      // The page only tells zero from non-zero; the low 16 bits are what it receives.
      return BridgeReply{kShort, {}, static_cast<int16_t>(result)};
    }
    if (canonical == "iAmAlive") {
      core().keepAlive(context_);
      return BridgeReply{};
    }
    if (canonical == "getFnStatus") {
      const std::string cn = core().resolveCn(context_, arguments[0]);
      std::string message;
      FunctionStatus status;
      const int result = core().queryFnStatus(context_, cn, message, status);
      return textReply(ReplyBuilder(result, message)
                           .add("fnStatus", status.fnStatus)
                           .add("certCount", status.certCount)
                           .add("effectCertCount", status.effectCertCount)
                           .str());
    }
    if (canonical == "sendOtp") {
      std::string message;
      const int result = core().postSendOtp(context_, arguments[0], arguments[1], message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "validateOtp") {
      std::string message;
      const int result = core().postVerifyOtp(context_, arguments[0], message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "crtNewCert" || canonical == "replaceCert" || canonical == "dlCert") {
      const std::string cn = core().resolveCn(context_, arguments[0]);
      std::string message;
      const int result = canonical == "crtNewCert" ? core().applyNewCert(context_, cn, message)
                         : canonical == "replaceCert"
                             ? core().renewUserCert(context_, cn, message)
                             : core().downloadUserCert(context_, cn, message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "qrySvrCertInfo") {
      ParamMap fields;
      std::string message;
      const int result = core().queryServerCertInfo(context_, arguments[0], fields, message);
      return textReply(certInfoReply(result, message, fields));
    }
    if (canonical == "qryClntCertInfo" || canonical == "qryIECertInfo") {
      // One operation under two names; the page shows no message for it.
      ParamMap info;
      const int result = core().queryClientCertInfo(context_, arguments[0], info);
      return textReply(certInfoReply(result, "", info));
    }
    if (canonical == "impUserCert") {
      // The page's argument is not used: the file and its password come from the dialog
      // (or the PFX the program knows).
      std::string message;
      const int result = core().importUserCert(context_, "", "", message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "bakUserCert") {
      std::string message;
      const int result = core().backupUserCert(context_, arguments[0], message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "changePfxPwd") {
      std::string message;
      const int result = core().changePfxPassword(context_, arguments[0], message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "isDepCertAuto") {
      const bool on = core().isAutoDeployOn(context_);
      return textReply(ReplyBuilder(0, "").add("autoDepCert", on ? "Y" : "N").str());
    }
    if (canonical == "isClientDepCertAble") {
      const bool able = core().hasDeployableBrowser(context_);
      return textReply(ReplyBuilder(0, "").add("depCertAble", able ? "Y" : "N").str());
    }
    if (canonical == "deployCert") {
      std::string message;
      const int result = core().deployCertificate(context_, arguments[0], message);
      return textReply(codeReply(result, message));
    }
    if (canonical == "getRandom") {
      return textReply(ReplyBuilder(0, "").add("rnd", sixDecimals(drawRandomFraction())).str());
    }
    return failureReply(canonical);
  } catch (...) {
    // Nothing may leave a bridge call as an exception: the page gets the generic failure.
    return failureReply(canonical);
  }
}

}  // namespace valo
