/*
 * Renews the user's certificate, after the agreement, either into a PFX file or into the user's
 * certificate stores. Both runs share beginRenewal (the function status, the renewal character and
 * the last active certificate from the gateway), signWithCurrentCert (a signature over the new
 * request by the certificate being renewed), postRenewCert and endWithoutCertificate. They differ
 * in how the key is made, where the certificate is stored and which secondary copies follow.
 * renewWith wraps a run in the progress window and sets the message from its code.
 */
#include "ops/cert_renewal.h"

#include "core/base64.h"
#include "core/result_codes.h"
#include "core/text_util.h"
#include "ops/activation_report.h"
#include "ops/cert_query.h"
#include "ops/lifecycle_progress.h"
#include "ops/lifecycle_steps.h"
#include "ops/user_cert_import.h"
#include "pki/cert_install.h"
#include "pki/pfx_dialog_flows.h"
#include "pki/pfx_file.h"

namespace valo {
namespace {

constexpr int kAgreementDeclined = 59201;
constexpr int kPfxEmptyCn = 54301;
constexpr int kPfxRenewalRefused = 54303;
constexpr int kPfxNoLastCert = 54035;
constexpr int kStoreEmptyCn = 55001;
constexpr int kStoreRenewalRefused = 55003;
constexpr int kStoreNoLastCert = 55005;
constexpr int kReplyUnreadable = 55201;
constexpr int kRenewRefused = 55203;
constexpr int kEmptyCertificate = 55205;
constexpr int kNoApplicationId = 55207;

constexpr char kTitle[] = "憑證更新";
constexpr char kStarting[] = "開始憑證更新 ...";
constexpr char kMakingRequest[] = "產生憑證請求資訊 ...";
constexpr char kPfxSigning[] = "執行身分確認簽章程序 ...";
constexpr char kStoreSigning[] = "產生簽章值 ...";
constexpr char kLoadingOldCert[] = "準備載入將屆期憑證 ...";
constexpr char kSending[] = "送出憑證更新資訊並等待回覆 ...";
constexpr char kPfxStoring[] = "儲存憑證檔 ...";
constexpr char kStoreInstalling[] = "正在將憑證匯入瀏覽器憑證儲存區 ...";
constexpr char kReporting[] = "回報憑證安裝狀態 ...";
constexpr char kPfxCopying[] = "正在匯入憑證 ....";
constexpr char kStoreBackingUp[] = "正在備份憑證 ...";
constexpr char kDone[] = "憑證更新完成";
constexpr char kFailed[] = "憑證更新失敗";

// What a renewal starts from: the status's renewal character and the certificate being
// renewed.
struct RenewalStart {
  // The status character at position 2: '1' means a fresh renewal, '0' a refusal, and any other
  // character a continued renewal with no new key, request or signature, so csr and sign are
  // posted empty.
  char renewal = '\0';
  std::string serial;
  std::string issuer;
  // A fresh renewal: new key pair, request and signature.
  bool fresh() const { return renewal == '1'; }
};

// Steps 1 and 2 and the old certificate. `total` gives the total for a fresh renewal and
// for a continued one.
int beginRenewal(Context& context, const std::string& cn, LifecycleProgress& progress,
                 int refusedCode, int noLastCertCode, int freshTotal, int continuedTotal,
                 RenewalStart& start) {
  progress.step(1, 0, kStarting);
  FunctionStatus status;
  const int result = readFunctionStatus(context, cn, status);
  if (result != code::kSuccess) return result;
  // An empty status is treated as a refusal, with the variant's own code.
  if (status.fnStatus.empty()) return refusedCode;
  start.renewal = statusCharAt(status, 2);
  if (start.renewal == '0') return refusedCode;
  // The total is known only here: 6 steps for a fresh PFX renewal, 7 for a fresh store renewal,
  // and 5 for any continued one.
  progress.step(2, start.fresh() ? freshTotal : continuedTotal, kStarting);
  ParamMap last = postQryLastActiveCert(context, cn);
  // The serial and issuer of the last active certificate name both the certificate being renewed
  // and the one that signs the request.
  if (last.empty()) return noLastCertCode;
  start.serial = last["serial"];
  start.issuer = last["issuer"];
  return code::kSuccess;
}

// A renewal request that brought no certificate: the gateway refused it, or its reply
// was lost (the post failed, or the reply cannot be read) and it may have been issued.
int endWithoutCertificate(IssuedCertWatch& watch, int result) {
  // 55203, 55205 and 55207 are answers from the gateway; any other code (the post's own code, or
  // 55201) means the reply may be lost, and the watch is marked before it is settled.
  const bool refused =
      result == kRenewRefused || result == kEmptyCertificate || result == kNoApplicationId;
  if (!refused) watch.replyLost();
  watch.settle();
  return result;
}

int runPfxRenewal(Context& context, const std::string& cn, LifecycleProgress& progress) {
  if (cn.empty()) return kPfxEmptyCn;
  RenewalStart start;
  int result = beginRenewal(context, cn, progress, kPfxRenewalRefused, kPfxNoLastCert, 6, 5, start);
  if (result != code::kSuccess) return result;

  std::string pfxPath;
  std::string pfxPassword;
  std::string csr;
  std::string sign;
  if (start.fresh()) {
    // The key pair and request are made before their progress steps are shown, so both steps
    // appear only once the request exists.
    const KeyRequest made = makeP8KeyRequest(context, cn);
    if (made.code != code::kSuccess) return made.code;
    csr = made.request;
    progress.next(kMakingRequest);
    progress.next(kPfxSigning);
    // signWithCurrentCert may set pfxPath and pfxPassword when it loads a PFX, and the save dialog
    // below starts from them.
    result =
        signWithCurrentCert(context, csr, start.issuer, start.serial, pfxPath, pfxPassword, sign);
    if (result != code::kSuccess) return result;
  }

  progress.next(kSending);
  IssuedCertReply issued;
  std::string message;
  IssuedCertWatch watch(context.platform.ui);
  // start.serial is sent as hexSerial; for a continued renewal, csr and sign are empty.
  result = postRenewCert(context, start.serial, sign, csr, issued, message);
  if (result != code::kSuccess) return endWithoutCertificate(watch, result);

  progress.next(kPfxStoring);
  // The read setting decides here: a user who reads from the store gets the renewed
  // certificate there, with no PFX file to choose.
  const bool intoStore = context.config.get("env.read.primaryCertStore") == kWindowsStore;
  // Installing into the store needs no dialog; on either path the watch is settled only after this
  // step succeeds.
  result = intoStore ? installCertViaTempPfx(context, issued.cert, message)
                     : savePfxWithDialog(context, issued.cert, pfxPath, pfxPassword);
  if (result != code::kSuccess) return result;
  watch.settle();

  progress.next(kReporting);
  result = postActiveCert(context, issued.certId, pfxPath, message);
  if (result != code::kSuccess) return result;

  const std::string secondary = context.config.get("env.write.secondaryCertStore");
  // Through the temporary PFX the renewed certificate is in the store already; the PFX
  // path then names at most the old file, whose import would bring back nothing new.
  if (secondary == kWindowsStore && !intoStore) {
    progress.next(kPfxCopying);
    copyPfxIntoStore(context, pfxPath, pfxPassword);
  }
  // The backup runs without a progress step in the PFX run.
  if (secondary == kPfxStore) backUpStoreCertToPfx(context);
  return code::kSuccess;
}

int runStoreRenewal(Context& context, const std::string& cn, LifecycleProgress& progress) {
  if (cn.empty()) return kStoreEmptyCn;
  RenewalStart start;
  int result =
      beginRenewal(context, cn, progress, kStoreRenewalRefused, kStoreNoLastCert, 7, 5, start);
  if (result != code::kSuccess) return result;

  progress.next(kLoadingOldCert);
  platform::StoredCert current;
  // The old certificate must be in MY before any key is made; if it is missing, the renewal ends
  // here.
  result = findMyCert(context.platform.certStores, start.issuer, start.serial, current);
  if (result != code::kSuccess) return result;

  std::string csr;
  std::string sign;
  if (start.fresh()) {
    progress.next(kMakingRequest);
    const KeyRequest made = makeContainerKeyRequest(context, cn);
    if (made.code != code::kSuccess) return made.code;
    csr = made.request;
    progress.next(kStoreSigning);
    // These are local, so a PFX that the signing loads in the store run is discarded after the
    // signature.
    std::string pfxPath;
    std::string pfxPassword;
    result =
        signWithCurrentCert(context, csr, start.issuer, start.serial, pfxPath, pfxPassword, sign);
    if (result != code::kSuccess) return result;
  }

  progress.next(kSending);
  IssuedCertReply issued;
  std::string message;
  IssuedCertWatch watch(context.platform.ui);
  result = postRenewCert(context, start.serial, sign, csr, issued, message);
  if (result != code::kSuccess) return endWithoutCertificate(watch, result);

  progress.next(kStoreInstalling);
  result = installIssuedChain(context, issued.cert);
  if (result != code::kSuccess) return result;
  watch.settle();

  progress.next(kReporting);
  // The path is empty because the certificate now lives only in the stores.
  result = postActiveCert(context, issued.certId, "", message);
  if (result != code::kSuccess) return result;

  if (context.config.get("env.write.secondaryCertStore") == kPfxStore) {
    progress.next(kStoreBackingUp);
    backUpStoreCertToPfx(context);
  }
  return code::kSuccess;
}

using RenewalRun = int (*)(Context&, const std::string&, LifecycleProgress&);

int renewWith(Context& context, const std::string& cn, RenewalRun run, std::string& message) {
  LifecycleProgress progress(context.platform.ui, kTitle);
  const int result = run(context, cn, progress);
  progress.finish(result, kDone, kFailed);
  message = formatErrorMessage(result);
  return result;
}

}  // namespace

int renewUserCert(Context& context, const std::string& cn, std::string& message) {
  message.clear();
  // The agreement comes before the store is chosen; a refusal sets the message here, because
  // renewWith never runs.
  if (!context.platform.ui.runAgreement()) {
    message = formatErrorMessage(kAgreementDeclined);
    return kAgreementDeclined;
  }
  const std::string primary = context.config.get("env.write.primaryCertStore");
  if (primary == kPfxStore) return renewUserCertToPfx(context, cn, message);
  if (primary == kWindowsStore) return renewUserCertToStore(context, cn, message);
  // The message stays empty for an unknown primary store.
  return code::kUnknownError;
}

int renewUserCertToPfx(Context& context, const std::string& cn, std::string& message) {
  return renewWith(context, cn, runPfxRenewal, message);
}

int renewUserCertToStore(Context& context, const std::string& cn, std::string& message) {
  return renewWith(context, cn, runStoreRenewal, message);
}

int signWithCurrentCert(Context& context, const std::string& csr, const std::string& issuer,
                        const std::string& serial, std::string& pfxPath, std::string& pfxPassword,
                        std::string& sign) {
  sign.clear();
  int result = code::kUnknownError;
  // Stores are tried in the order of the comma-separated `cert.readOrder`; unknown names are
  // skipped, and an empty list returns 1 with no signature.
  for (const std::string& store : splitText(context.config.get("cert.readOrder"), ",")) {
    if (store == kPfxStore) {
      if (pfxPath.empty()) pfxPath = context.config.userPfxFilePath();
      Pkcs12Ptr pfx;
      const int loaded =
          loadPfxWithDialog(context, pfxPath, pfxPassword, issuer, serial, false, pfx);
      // A PFX that cannot be loaded ends the search at once; only a failed signature falls through
      // to the next store.
      if (loaded != code::kSuccess) return loaded;
      std::string der;
      result = signWithPfx(pfx.get(), pfxPassword, csr, der);
      if (result == code::kSuccess) {
        // The PFX signature comes back as DER and is Base64-encoded here, whereas signWithMyCert
        // fills `sign` itself.
        sign = base64Encode(der);
        return result;
      }
    } else if (store == kWindowsStore) {
      result = signWithMyCert(context.platform.certStores, issuer, serial, csr, sign);
      if (result == code::kSuccess) return result;
      sign.clear();
    }
  }
  // With "pfx,ieCertStore" and a PFX whose signature fails, the code returned is the one from the
  // MY attempt.
  return result;
}

int postRenewCert(Context& context, const std::string& hexSerial, const std::string& sign,
                  const std::string& csr, IssuedCertReply& reply, std::string& message) {
  auto finish = [&message](int result) {
    message = formatErrorMessage(result);
    return result;
  };
  reply = IssuedCertReply();
  std::string text;
  const int posted = context.gateway.postSessionEnvelope(
      context.sessionKey, context.gateway.actionUrl("renewCert"),
      {{"hexSerial", hexSerial}, {"csr", csr}, {"sign", sign}}, text);
  // Unlike postDlCert, this returns the envelope's own code as is, and endWithoutCertificate
  // treats that code as a lost reply.
  if (posted != code::kSuccess) return finish(posted);
  if (!readIssuedCertReply(text, reply)) return finish(kReplyUnreadable);
  if (!reply.succeeded()) return finish(kRenewRefused);
  // The certificate is checked before the id here, so a reply that has neither gives 55205.
  if (reply.cert.empty()) return finish(kEmptyCertificate);
  if (reply.certId == 0) return finish(kNoApplicationId);
  return finish(code::kSuccess);
}

}  // namespace valo
