/*
 * Decides which template URLs deployment may fetch and builds the message shown when a URL is
 * refused.
 */
#include "deploy/template_url.h"

#include <optional>

#include "core/text_util.h"
#include "gateway/curl_handle.h"

namespace valo {
namespace {

bool isLoopbackHost(const std::string& host) {
  if (host == "[::1]") return true;
  const std::vector<std::string> parts = splitText(host, ".");
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (const std::string& part : parts) {
    if (part.empty() || part.size() > 3 ||
        part.find_first_not_of("0123456789") != std::string::npos ||
        leadingDigitsToInt(part) > 255) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool templateUrlAllowed(const std::string& url, bool demoBuild) {
  const std::optional<HttpTarget> target = parseHttpTarget(url);
  if (!target) return false;
  if (url.rfind("https://", 0) == 0) return target->secure;
  return demoBuild && url.rfind("http://", 0) == 0 && isLoopbackHost(target->host);
}

std::string templateUrlRefusedText(const std::string& url) {
  return "憑證部署範本必須經由 HTTPS 加密連線取得, 已停止部署憑證, 未寫入任何檔案。\n"
         "範本網址: " +
         url;
}

}  // namespace valo
