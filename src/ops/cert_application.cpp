/*
 * Runs a certificate application for either a PFX file or the certificate store. applyNewCert
 * picks the variant from env.write.primaryCertStore, and applyWith wraps runApplication in a
 * progress window and turns its result into a message. runApplication reads the function status
 * and makes a key request only for a fresh application. It then posts applyCert, stores the issued
 * certificate, reports it with activeCert and, when configured, copies it to the secondary store.
 * ApplicationVariant carries everything that differs between the two targets, so both share one
 * step order.
 */
#include "ops/cert_application.h"

#include <functional>

#include "core/result_codes.h"
#include "ops/activation_report.h"
#include "ops/lifecycle_progress.h"
#include "ops/lifecycle_steps.h"
#include "pki/pfx_dialog_flows.h"

namespace valo {
namespace {

constexpr int kAgreementDeclined = 59101;
constexpr int kPfxApplicationRefused = 54201;
constexpr int kStoreEmptyCn = 54901;
constexpr int kStoreApplicationRefused = 54903;
constexpr int kApplyPostFailed = 55101;
constexpr int kReplyUnreadable = 55103;
constexpr int kApplyRefused = 55015;
constexpr int kNoApplicationId = 55107;
constexpr int kEmptyCertificate = 55109;

constexpr char kTitle[] = "憑證申請";
constexpr char kStarting[] = "開始憑證申請 ...";
constexpr char kMakingRequest[] = "產生憑證請求資訊 ...";
constexpr char kSending[] = "送出憑證申請資訊並等待回覆 ...";
constexpr char kStoring[] = "正在儲存憑證檔 ...";
constexpr char kReporting[] = "回報憑證安裝狀態 ...";
constexpr char kCopying[] = "正在匯入憑證 ...";
constexpr char kDone[] = "憑證申請完成";
constexpr char kFailed[] = "憑證申請失敗";

// What differs between the PFX and the store application.
struct ApplicationVariant {
  int emptyCnCode;
  int refusedCode;
  // Step totals for the progress window; each pair differs by one, the key request step, as in the
  // PFX variant's 7 against 6.
  int totalWithKey;
  int totalWithoutKey;
  std::function<KeyRequest(Context&, const std::string& cn)> makeKeyRequest;
  // Stores the issued certificate; `certPath` is what activeCert reports, `password` its
  // password (both empty for the store).
  std::function<int(Context&, const std::string& cert, std::string& certPath,
                    std::string& password)>
      store;
  const char* secondaryStore;  // the copy runs when env.write.secondaryCertStore is this
  std::function<void(Context&, const std::string& certPath, const std::string& password)> copy;
};

const ApplicationVariant& pfxVariant() {
  // The PFX variant returns the generic kUnknownError for an empty CN, where the store variant has
  // its own 54901.
  static const ApplicationVariant variant{
      code::kUnknownError,
      kPfxApplicationRefused,
      7,
      6,
      makeP8KeyRequest,
      [](Context& context, const std::string& cert, std::string& path, std::string& password) {
        return savePfxWithDialog(context, cert, path, password);
      },
      kWindowsStore,
      copyPfxIntoStore};
  return variant;
}

const ApplicationVariant& storeVariant() {
  // The store variant installs the issued chain and leaves certPath and password empty, so
  // activeCert reports an empty path; its copy backs the stored certificate up to a PFX.
  static const ApplicationVariant variant{
      kStoreEmptyCn,
      kStoreApplicationRefused,
      6,
      5,
      makeContainerKeyRequest,
      [](Context& context, const std::string& cert, std::string&, std::string&) {
        return installIssuedChain(context, cert);
      },
      kPfxStore,
      [](Context& context, const std::string&, const std::string&) {
        backUpStoreCertToPfx(context);
      }};
  return variant;
}

// A fresh application makes a new key pair. "3" is an application the page starts
// without the one-time password; it is as fresh as "1" (nothing earlier exists to pair
// the certificate with), so it gets its key pair too.
bool needsNewKey(char first) { return first == '1' || first == '3'; }

// Stops at the first failing step and returns its code; step 2 sets the progress total only once
// newKey is known.
int runApplication(Context& context, const std::string& cn, const ApplicationVariant& variant,
                   LifecycleProgress& progress) {
  if (cn.empty()) return variant.emptyCnCode;
  progress.step(1, 0, kStarting);
  FunctionStatus status;
  int result = readFunctionStatus(context, cn, status);
  if (result != code::kSuccess) return result;
  const char first = statusCharAt(status, 1);
  // A status character '0' refuses the application with the variant's own code; any other
  // character goes on.
  if (first == '0') return variant.refusedCode;
  const bool newKey = needsNewKey(first);
  progress.step(2, newKey ? variant.totalWithKey : variant.totalWithoutKey, kStarting);

  std::string csr;
  if (newKey) {
    progress.next(kMakingRequest);
    const KeyRequest made = variant.makeKeyRequest(context, cn);
    if (made.code != code::kSuccess) return made.code;
    // Without a new key the csr stays empty, and applyCert is posted with an empty csr.
    csr = made.request;
  }

  progress.next(kSending);
  IssuedCertReply issued;
  std::string message;
  // The watch spans the post and the store; settle is called once the outcome is known, either
  // after a failed post or after the certificate is stored.
  IssuedCertWatch watch(context.platform.ui);
  result = postApplyCert(context, context.config.get("userIdno"), csr, issued, message);
  // Only a failed post or an unreadable reply counts as lost; a refusal, or a reply missing its id
  // or certificate, was still read.
  if (result == kApplyPostFailed || result == kReplyUnreadable) watch.replyLost();
  if (result != code::kSuccess) {
    watch.settle();
    return result;
  }

  progress.next(kStoring);
  std::string certPath;
  std::string password;
  result = variant.store(context, issued.cert, certPath, password);
  if (result != code::kSuccess) return result;
  watch.settle();

  progress.next(kReporting);
  // The certificate stays stored when this report fails; applyWith rebuilds the message from the
  // result, so the text set here is replaced.
  result = postActiveCert(context, issued.certId, certPath, message);
  if (result != code::kSuccess) return result;

  // The copy's outcome is not checked, so the application succeeds whether or not the copy worked.
  if (context.config.get("env.write.secondaryCertStore") == variant.secondaryStore) {
    progress.next(kCopying);
    variant.copy(context, certPath, password);
  }
  return code::kSuccess;
}

int applyWith(Context& context, const std::string& cn, const ApplicationVariant& variant,
              std::string& message) {
  LifecycleProgress progress(context.platform.ui, kTitle);
  const int result = runApplication(context, cn, variant, progress);
  // finish gets the result so it can choose between the done and failed texts.
  progress.finish(result, kDone, kFailed);
  message = formatErrorMessage(result);
  return result;
}

}  // namespace

int applyNewCert(Context& context, const std::string& cn, std::string& message) {
  message.clear();
  // A declined agreement returns before any progress window opens.
  if (!context.platform.ui.runAgreement()) {
    message = formatErrorMessage(kAgreementDeclined);
    return kAgreementDeclined;
  }
  const std::string primary = context.config.get("env.write.primaryCertStore");
  if (primary == kPfxStore) return applyNewCertToPfx(context, cn, message);
  if (primary == kWindowsStore) return applyNewCertToStore(context, cn, message);
  // Any other primary store value fails with the generic error and leaves message empty.
  return code::kUnknownError;
}

int applyNewCertToPfx(Context& context, const std::string& cn, std::string& message) {
  return applyWith(context, cn, pfxVariant(), message);
}

int applyNewCertToStore(Context& context, const std::string& cn, std::string& message) {
  return applyWith(context, cn, storeVariant(), message);
}

int postApplyCert(Context& context, const std::string& userId, const std::string& csr,
                  IssuedCertReply& reply, std::string& message) {
  // Every return below goes through finish, so message matches the returned code.
  auto finish = [&message](int result) {
    message = formatErrorMessage(result);
    return result;
  };
  // The reply is reset first, so a failure leaves no fields from an earlier call.
  reply = IssuedCertReply();
  std::string text;
  const int posted = context.gateway.postSessionEnvelope(context.sessionKey,
                                                         context.gateway.actionUrl("applyCert"),
                                                         {{"userId", userId}, {"csr", csr}}, text);
  if (posted != code::kSuccess) return finish(kApplyPostFailed);
  if (!readIssuedCertReply(text, reply)) return finish(kReplyUnreadable);
  if (!reply.succeeded()) return finish(kApplyRefused);
  // Checks run in order; for example, a successful reply with certId 0 gives 55107 even when its
  // certificate is also empty.
  if (reply.certId == 0) return finish(kNoApplicationId);
  if (reply.cert.empty()) return finish(kEmptyCertificate);
  return finish(code::kSuccess);
}

}  // namespace valo
