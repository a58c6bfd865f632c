/*
 * Turns a gateway reply into an IssuedCertReply through ReplyDocument, copying each field's text
 * unchanged except the id.
 */
#include "ops/issued_cert_reply.h"

#include "core/text_util.h"
#include "gateway/reply_document.h"

namespace valo {

bool readIssuedCertReply(std::string_view reply, IssuedCertReply& out) {
  // Cleared before parsing, so no field of an earlier reply survives a failed read.
  out = IssuedCertReply();
  const ReplyDocument document(reply);
  if (!document.hasRoot()) return false;
  out.rtnCode = document.field("rtnCode");
  out.rtnMsg = document.field("rtnMsg");
  out.cert = document.field("cert");
  out.certId = leadingCount(document.nestedField("certInfo", "certId"));
  return true;
}

}  // namespace valo
