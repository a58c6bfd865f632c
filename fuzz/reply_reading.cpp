// A gateway reply as it arrives after decryption, any bytes: checkReply and the field
// readers agree with each other and never fail on it.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "gateway/reply_document.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using valo::fuzz::check;
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  // Seeded with non-empty text so the failure branch below can tell whether checkReply cleared the
  // codes or left them untouched.
  std::string rtnCode = "stale";
  std::string rtnMsg = "stale";
  const int status = valo::checkReply(reply, rtnCode, rtnMsg);

  // The document parses the same bytes on its own, so its fields can be compared with what
  // checkReply wrote.
  const valo::ReplyDocument document(reply);
  if (status == 0) {
    check(document.hasRoot(), "a reply checked as good has a root");
    check(rtnCode == document.field("rtnCode"), "rtnCode differs from its field");
    check(rtnMsg == document.field("rtnMsg"), "rtnMsg differs from its field");
  } else {
    check(rtnCode.empty() && rtnMsg.empty(), "a bad reply leaves the codes empty");
    check(
        status == valo::kReplyEmpty || status == valo::kReplyNotXml || status == valo::kReplyNoRoot,
        "an unknown status");
  }
  // The codes must be absent from the map built without them, and leaving entries out can never
  // make that map larger than the full one.
  const valo::ParamMap all = document.allFields();
  const valo::ParamMap fields = document.allFieldsWithoutCodes();
  check(fields.count("rtnCode") == 0 && fields.count("rtnMsg") == 0, "codes left in the map");
  check(fields.size() <= all.size(), "more fields without the codes");
  return 0;
}
