/*
 * Answers the page's certificate queries: two gateway lookups by CN, and the reading of the local
 * certificate that the gateway names as the last active one. queryFields and postCnQuery carry the
 * gateway posts. queryClientCertInfo chains postQryLastActiveCert with the store reader or the PFX
 * reader, as the read settings choose.
 */
#include "ops/cert_query.h"

#include "core/result_codes.h"
#include "gateway/reply_document.h"
#include "pki/cert_info.h"
#include "pki/pfx_dialog_flows.h"
#include "pki/pfx_file.h"
#include "session/cert_lookup.h"

namespace valo {
namespace {

// Posts `action` with `cn`; the envelope's code, with the reply on success.
int postCnQuery(Context& context, const char* action, const std::string& cn, std::string& reply) {
  return context.gateway.postSessionEnvelope(context.sessionKey, context.gateway.actionUrl(action),
                                             {{"cn", cn}}, reply);
}

// Any failure gives an empty map, so a caller cannot tell a failed post from a reply that has no
// fields.
ParamMap queryFields(Context& context, const char* action, const std::string& cn) {
  std::string reply;
  if (postCnQuery(context, action, cn, reply) != code::kSuccess) return {};
  const ReplyDocument document(reply);
  if (!document.hasRoot()) return {};
  return document.allFieldsWithoutCodes();
}

constexpr char kStoreSource[] = "ieCertStore";
constexpr char kPfxSource[] = "pfx";

// The information of a PFX file the user picks in the load dialog (shown even when a
// path is known, which it starts with).
int readChosenPfxInfo(Context& context, std::string& pfxPath, ParamMap& info) {
  std::string password;
  Pkcs12Ptr pfx;
  // pfxPath is passed by reference, so a second call in queryClientCertInfo works on the same
  // string.
  const int loaded = loadPfxWithDialog(context, pfxPath, password, "", "", false, pfx);
  if (loaded != code::kSuccess) return loaded;
  return readPfxInfo(pfx.get(), password, info);
}

}  // namespace

ParamMap postQryCert(Context& context, const std::string& cn) {
  return queryFields(context, "qryCert", cn);
}

ParamMap postQryLastActiveCert(Context& context, const std::string& cn) {
  return queryFields(context, "qryLastActiveCert", cn);
}

int queryServerCertInfo(Context& context, const std::string& idno, ParamMap& fields,
                        std::string& message) {
  auto finish = [&message](int result) {
    message = formatErrorMessage(result);
    return result;
  };
  // The CN is resolved first; an empty CN stops here before any post.
  const std::string cn = resolveCn(context, idno);
  if (cn.empty()) return finish(code::kCnNotResolved);
  std::string reply;
  const int posted = postCnQuery(context, "qryCert", cn, reply);
  // Unlike queryFields, this passes on the envelope's own code.
  if (posted != code::kSuccess) return finish(posted);
  const ReplyDocument document(reply);
  if (!document.hasRoot()) return finish(code::kQueryReplyUnreadable);
  if (document.field("rtnCode") != "0") return finish(code::kQueryRefused);
  fields = document.allFieldsWithoutCodes();
  return finish(code::kSuccess);
}

int queryClientCertInfo(Context& context, const std::string& idno, ParamMap& info) {
  // The configured PFX path is only the starting point of the dialog.
  std::string pfxPath = context.config.userPfxFilePath();
  const std::string cn = resolveCn(context, idno);
  ParamMap last = postQryLastActiveCert(context, cn);
  // A failed post also gives an empty map, so a gateway error returns 1 as well.
  if (last.empty()) return code::kUnknownError;
  const std::string serial = last["serial"];
  const std::string issuer = last["issuer"];
  auto readFromStore = [&] {
    return readMyCertInfo(context.platform.certStores, serial, issuer, info);
  };

  // Any primary value other than "ieCertStore" means the PFX dialog. When the primary and
  // secondary settings name the same source, that source is tried twice; with both set to "pfx",
  // the dialog is shown twice.
  const int primary = context.config.get("env.read.primaryCertStore") == kStoreSource
                          ? readFromStore()
                          : readChosenPfxInfo(context, pfxPath, info);
  if (primary == code::kSuccess) return code::kSuccess;
  const std::string secondary = context.config.get("env.read.secondaryCertStore");
  if (secondary == kStoreSource) return readFromStore();
  if (secondary == kPfxSource) return readChosenPfxInfo(context, pfxPath, info);
  return code::kNoCertInfoFound;
}

}  // namespace valo
