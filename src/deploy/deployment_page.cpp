#include "deploy/deployment_page.h"

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <regex>

#include "core/code_page.h"
#include "core/script_string.h"
#include "core/text_util.h"

namespace valo {
namespace {

std::string certInfoValue(const ParamMap& info, const char* key) {
  auto it = info.find(key);
  return it == info.end() ? "" : it->second;
}

}  // namespace

std::string buildCertInfoBlock(const DeploymentResult& result) {
  const std::pair<const char*, std::string> lines[] = {
      {"cn", certInfoValue(result.certInfo, "cn")},
      {"serial", certInfoValue(result.certInfo, "serial")},
      {"issuer", certInfoValue(result.certInfo, "issuer")},
      {"subject", certInfoValue(result.certInfo, "subject")},
      {"notBefore", certInfoValue(result.certInfo, "notBefore")},
      {"notAfter", certInfoValue(result.certInfo, "notAfter")},
      {"certfinger", certInfoValue(result.certInfo, "certHash")},
      {"b64P12Cert", result.package},
      {"certb64", result.certificate},
  };
  std::string block = "var certInfo={\n";
  for (size_t i = 0; i < std::size(lines); ++i) {
    block += '"';
    block += lines[i].first;
    block += "\":\"";
    block += escapeScriptString(lines[i].second);
    block += '"';
    if (i + 1 < std::size(lines)) block += ',';
    block += '\n';
  }
  block += "};";
  return block;
}

bool declaresUtf8(const std::string& templateBytes) {
  static const std::regex kUtf8Charset(R"(charset\s*=\s*["']?\s*utf-?8)", std::regex::icase);
  return std::regex_search(templateBytes, kUtf8Charset);
}

std::string fillTemplate(const std::string& templateBytes, const std::string& block,
                         const std::string& wireCodePage) {
  std::string encoded = block;
  if (!declaresUtf8(templateBytes)) {
    // Certificate texts the page's code page cannot carry are informational; the package
    // and the certificate are Base64 and always convert.
    encoded = utf8ToCodePage(replaceUnrepresentable(block, wireCodePage), wireCodePage)
                  .value_or(replaceUnrepresentable(block, "ASCII"));
  }
  return replaceAll(templateBytes, "#importCertInfo#", encoded);
}

std::string deploymentPageFolder(const std::string& userProfile) { return userProfile + "/NOSK"; }

std::string deploymentPagePath(const std::string& userProfile,
                               std::chrono::system_clock::time_point when) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char name[64];
  std::snprintf(name, sizeof name, "NOSKDepCert.%04d%02d%02d%02d%02d%02d%03d.htm",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis.count()));
  return deploymentPageFolder(userProfile) + "/" + name;
}

void removeMatchingFiles(const std::string& folder, const std::string& pattern) {
  std::regex wanted;
  try {
    wanted = std::regex(pattern);
  } catch (const std::regex_error&) {
    return;
  }
  static const std::regex kDotsOnly(R"(^\.+$)");
  std::error_code error;
  std::vector<std::filesystem::path> doomed;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (std::regex_match(name, kDotsOnly)) continue;
    if (std::regex_match(name, wanted)) doomed.push_back(entry.path());
  }
  for (const auto& path : doomed) std::filesystem::remove(path, error);
}

std::string fileUrlOf(const std::string& path) {
  std::string url = "file://";
  for (const char c : path) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += c;
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      url += escaped;
    }
  }
  return url;
}

}  // namespace valo
