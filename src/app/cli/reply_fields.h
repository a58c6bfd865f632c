#ifndef VALO_APP_CLI_REPLY_FIELDS_H_
#define VALO_APP_CLI_REPLY_FIELDS_H_

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace valo::cli {

// The fields of a bridge reply text, as the page's eval('(' + reply + ')') sees them.
using ReplyFields = std::map<std::string, std::string>;

// Reads "{'key':'value',...}" with the escapes the bridge writes into values (\\ \' \"
// \n \r \t \xHH \uHHHH \/); nullopt when the text is not such a reply.
std::optional<ReplyFields> parseReplyFields(std::string_view text);

// The field `key`, or "" when the reply has none (a missing field reads as empty text).
std::string fieldOf(const ReplyFields& fields, const std::string& key);

}  // namespace valo::cli

#endif  // VALO_APP_CLI_REPLY_FIELDS_H_
