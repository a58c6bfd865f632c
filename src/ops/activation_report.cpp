/*
 * Posts activeCert through the session envelope with the application id and the path converted to
 * the wire code page. Any post failure becomes kActivationReportFailed, and the reply text is left
 * unread.
 */
#include "ops/activation_report.h"

#include "core/code_page.h"
#include "core/result_codes.h"

namespace valo {

int postActiveCert(Context& context, int certApplyId, const std::string& certPath,
                   std::string& message) {
  const ParamMap params = {
      {"certApplyId", std::to_string(certApplyId)},
      {"certPath", replaceUnrepresentable(certPath, context.gateway.endpoint().wireCodePage)}};
  std::string reply;
  const int posted = context.gateway.postSessionEnvelope(
      context.sessionKey, context.gateway.actionUrl("activeCert"), params, reply);
  const int result = posted == code::kSuccess ? code::kSuccess : code::kActivationReportFailed;
  message = formatErrorMessage(result);
  return result;
}

}  // namespace valo
