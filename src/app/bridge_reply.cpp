/*
 * Builds the single-quoted reply text for the page: the constructor starts it with errCode and
 * errMsg, add appends escaped pairs, and str closes the brace without changing the builder.
 */
#include "app/bridge_reply.h"

namespace valo {

ReplyBuilder::ReplyBuilder(int code, std::string_view message) : text_("{") {
  add("errCode", code);
  add("errMsg", message);
}

ReplyBuilder& ReplyBuilder::add(std::string_view key, std::string_view value) {
  // text_ holds only "{" until the first pair is added, so no comma comes before errCode.
  if (text_.size() > 1) text_ += ',';
  text_ += '\'';
  text_ += escapeScriptString(key);
  text_ += "':'";
  text_ += escapeScriptString(value);
  text_ += '\'';
  return *this;
}

ReplyBuilder& ReplyBuilder::add(std::string_view key, int value) {
  return add(key, std::to_string(value));
}

ReplyBuilder& ReplyBuilder::addAll(const ParamMap& fields) {
  for (const auto& [key, value] : fields) add(key, value);
  return *this;
}

std::string codeReply(int code, std::string_view message) {
  return ReplyBuilder(code, message).str();
}

std::string certInfoReply(int code, std::string_view message, const ParamMap& fields) {
  ReplyBuilder reply(code, message);
  // A nonzero code sends only errCode and errMsg.
  if (code == 0) reply.addAll(fields);
  return reply.str();
}

}  // namespace valo
