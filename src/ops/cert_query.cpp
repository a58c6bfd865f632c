#include "ops/cert_query.h"

#include "core/result_codes.h"
#include "gateway/reply_document.h"
#include "session/cert_lookup.h"

namespace valo {
namespace {

// Posts `action` with `cn`; the envelope's code, with the reply on success.
int postCnQuery(Context& context, const char* action, const std::string& cn, std::string& reply) {
  return context.gateway.postSessionEnvelope(context.sessionKey, context.gateway.actionUrl(action),
                                             {{"cn", cn}}, reply);
}

ParamMap queryFields(Context& context, const char* action, const std::string& cn) {
  std::string reply;
  if (postCnQuery(context, action, cn, reply) != code::kSuccess) return {};
  const ReplyDocument document(reply);
  if (!document.hasRoot()) return {};
  return document.allFieldsWithoutCodes();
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
  const std::string cn = resolveCn(context, idno);
  if (cn.empty()) return finish(code::kCnNotResolved);
  std::string reply;
  const int posted = postCnQuery(context, "qryCert", cn, reply);
  if (posted != code::kSuccess) return finish(posted);
  const ReplyDocument document(reply);
  if (!document.hasRoot()) return finish(code::kQueryReplyUnreadable);
  if (document.field("rtnCode") != "0") return finish(code::kQueryRefused);
  fields = document.allFieldsWithoutCodes();
  return finish(code::kSuccess);
}

}  // namespace valo
