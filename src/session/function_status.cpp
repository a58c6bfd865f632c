/*
 * Asks the gateway, under the current session key, for the function status of one CN and fills a
 * FunctionStatus from the reply. The public entry resets the status first, so every failure leaves
 * the defaults, and it turns the result code into a message.
 */
#include "session/function_status.h"

#include "core/result_codes.h"
#include "core/text_util.h"
#include "gateway/reply_document.h"

namespace valo {
namespace {

constexpr int kEmptyCn = 54101;
constexpr int kQueryFailed = 54103;
constexpr int kReplyUnreadable = 54105;

int query(Context& context, const std::string& cn, FunctionStatus& status) {
  if (cn.empty()) return kEmptyCn;
  std::string reply;
  if (context.gateway.postSessionEnvelope(context.sessionKey,
                                          context.gateway.actionUrl("getFnStatus"), {{"cn", cn}},
                                          reply) != code::kSuccess) {
    return kQueryFailed;
  }
  ReplyDocument document(reply);
  if (!document.hasRoot()) return kReplyUnreadable;
  // A reply whose rtnCode is anything but "0" gets the same code as a failed post.
  if (document.field("rtnCode") != "0") return kQueryFailed;
  // An absent element reads as the empty text, which leaves the initial values.
  status.fnStatus = document.field("fnStatus");
  status.certCount = leadingCount(document.field("certCount"));
  status.effectCertCount = leadingCount(document.field("effectCertCount"));
  return code::kSuccess;
}

}  // namespace

int queryFnStatus(Context& context, const std::string& cn, std::string& message,
                  FunctionStatus& status) {
  status = FunctionStatus();
  const int result = query(context, cn, status);
  message = formatErrorMessage(result);
  return result;
}

}  // namespace valo
