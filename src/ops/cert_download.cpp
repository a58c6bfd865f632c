/*
 * Downloads a certificate the gateway has already issued and stores it, either in a PFX file or in
 * the user's certificate stores. Both variants go through one run, runDownload, and differ only in
 * a DownloadVariant table that holds codes, progress texts, the store step and two flags for the
 * secondary copies. downloadWith wraps a run in a progress window and turns its code into the
 * message. postDlCert makes the gateway call and checks the reply.
 */
#include "ops/cert_download.h"

#include <functional>

#include "core/result_codes.h"
#include "ops/activation_report.h"
#include "ops/lifecycle_progress.h"
#include "ops/lifecycle_steps.h"
#include "pki/pfx_dialog_flows.h"

namespace valo {
namespace {

constexpr int kStoreEmptyCn = 54901;
constexpr int kDownloadPostFailed = 55301;
constexpr int kReplyUnreadable = 55103;
constexpr int kDownloadRefused = 55302;
constexpr int kNoApplicationId = 55303;
constexpr int kEmptyCertificate = 55304;

constexpr char kTitle[] = "憑證下載";
constexpr char kStarting[] = "開始憑證下載 ...";
constexpr char kReporting[] = "回報憑證安裝狀態 ...";
constexpr char kDone[] = "憑證下載完成";
constexpr char kFailed[] = "憑證下載失敗";
constexpr int kTotal = 4;
// The fifth status character governs downloads.
constexpr size_t kDownloadPosition = 5;

// What differs between the PFX and the store download.
struct DownloadVariant {
  // Returned before any progress step when `cn` is empty.
  int emptyCnCode;
  int noDownloadCode;  // status shorter than five characters
  int refusedCode;     // fifth character "0"
  const char* sendingText;
  const char* storingText;
  const char* copyingText;
  // Stores the certificate; `certPath` and `password` are the PFX file's (empty for the
  // store).
  std::function<int(Context&, const std::string& cert, std::string& certPath,
                    std::string& password)>
      store;
  // The secondary copies: the import when the secondary store is "ieCertStore", the
  // backup when it is "pfx"; `copyingText` is shown before the variant's own copy.
  bool importIntoStore;
  // Decides only whether the copying text is shown before the backup; the backup itself runs for
  // either variant when the secondary store is "pfx".
  bool showsBackup;
};

// Saves through the save dialog, which fills the path and password that activeCert and the import
// into the store use later.
const DownloadVariant& pfxVariant() {
  static const DownloadVariant variant{
      code::kUnknownError,
      55401,
      55402,
      "送出憑證下載請求並等待回覆 ...",
      "正在儲存憑證檔 ...",
      "正在將憑證瀏覽器憑證儲存區 ...",
      [](Context& context, const std::string& cert, std::string& path, std::string& password) {
        return savePfxWithDialog(context, cert, path, password);
      },
      true,
      false};
  return variant;
}

// Installs the chain and leaves the path and password empty, so activeCert gets an empty path.
const DownloadVariant& storeVariant() {
  static const DownloadVariant variant{
      kStoreEmptyCn,
      55501,
      55502,
      "送出憑證下載資訊並等待回覆 ...",
      "正在將憑證匯入瀏覽器憑證儲存區 ...",
      "正在備份憑證 ...",
      [](Context& context, const std::string& cert, std::string&, std::string&) {
        return installIssuedChain(context, cert);
      },
      false,
      true};
  return variant;
}

int runDownload(Context& context, const std::string& cn, const DownloadVariant& variant,
                LifecycleProgress& progress) {
  if (cn.empty()) return variant.emptyCnCode;
  progress.step(0, 0, kStarting);
  FunctionStatus status;
  int result = readFunctionStatus(context, cn, status);
  if (result != code::kSuccess) return result;
  // The fifth status character is '\0' when the status is shorter, '0' when downloads are refused,
  // and any other character lets the download go on.
  const char download = statusCharAt(status, kDownloadPosition);
  if (download == '\0') return variant.noDownloadCode;
  if (download == '0') return variant.refusedCode;

  progress.step(1, kTotal, kStarting);
  progress.step(2, kTotal, variant.sendingText);
  IssuedCertReply issued;
  std::string message;
  // The watch is made before the post so that a lost reply (a failed post or an unreadable reply)
  // can be marked; a refusal from the gateway is only settled.
  IssuedCertWatch watch(context.platform.ui);
  result = postDlCert(context, cn, issued, message);
  if (result == kDownloadPostFailed || result == kReplyUnreadable) watch.replyLost();
  if (result != code::kSuccess) {
    watch.settle();
    return result;
  }

  progress.step(3, kTotal, variant.storingText);
  std::string certPath;
  std::string password;
  // On success the watch is settled only after the certificate is stored, not as soon as the reply
  // arrives.
  result = variant.store(context, issued.cert, certPath, password);
  if (result != code::kSuccess) return result;
  watch.settle();

  progress.step(4, kTotal, kReporting);
  // issued.certId is the application id, which postDlCert has checked to be non-zero; certPath is
  // the PFX path, or empty for the store variant.
  result = postActiveCert(context, issued.certId, certPath, message);
  if (result != code::kSuccess) return result;

  const std::string secondary = context.config.get("env.write.secondaryCertStore");
  // Only the PFX variant imports its file into the store; for the store variant a secondary store
  // of "ieCertStore" does nothing.
  if (secondary == kWindowsStore && variant.importIntoStore) {
    progress.step(5, kTotal, variant.copyingText);
    copyPfxIntoStore(context, certPath, password);
  }
  if (secondary == kPfxStore) {
    if (variant.showsBackup) progress.step(5, kTotal, variant.copyingText);
    backUpStoreCertToPfx(context);
  }
  return code::kSuccess;
}

int downloadWith(Context& context, const std::string& cn, const DownloadVariant& variant,
                 std::string& message) {
  LifecycleProgress progress(context.platform.ui, kTitle);
  const int result = runDownload(context, cn, variant, progress);
  progress.finish(result, kDone, kFailed);
  message = formatErrorMessage(result);
  return result;
}

}  // namespace

int downloadUserCert(Context& context, const std::string& cn, std::string& message) {
  // The message is cleared first, so an unknown primary store returns 1 with an empty message and
  // without opening a progress window.
  message.clear();
  const std::string primary = context.config.get("env.write.primaryCertStore");
  if (primary == kPfxStore) return downloadUserCertToPfx(context, cn, message);
  if (primary == kWindowsStore) return downloadUserCertToStore(context, cn, message);
  return code::kUnknownError;
}

int downloadUserCertToPfx(Context& context, const std::string& cn, std::string& message) {
  return downloadWith(context, cn, pfxVariant(), message);
}

int downloadUserCertToStore(Context& context, const std::string& cn, std::string& message) {
  return downloadWith(context, cn, storeVariant(), message);
}

int postDlCert(Context& context, const std::string& cn, IssuedCertReply& reply,
               std::string& message) {
  auto finish = [&message](int result) {
    message = formatErrorMessage(result);
    return result;
  };
  // The reply is reset first, so nothing from an earlier call survives in it.
  reply = IssuedCertReply();
  std::string text;
  const int posted = context.gateway.postSessionEnvelope(
      context.sessionKey, context.gateway.actionUrl("dlCert"), {{"cn", cn}}, text);
  // The post's own code is replaced by 55301, which runDownload uses to mark the reply as lost.
  if (posted != code::kSuccess) return finish(kDownloadPostFailed);
  if (!readIssuedCertReply(text, reply)) return finish(kReplyUnreadable);
  if (!reply.succeeded()) return finish(kDownloadRefused);
  // The id is checked before the certificate, so a reply that has neither gives 55303.
  if (reply.certId == 0) return finish(kNoApplicationId);
  if (reply.cert.empty()) return finish(kEmptyCertificate);
  return finish(code::kSuccess);
}

}  // namespace valo
