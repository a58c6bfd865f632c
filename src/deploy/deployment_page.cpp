/*
 * Builds the deployment page and manages the files that hold it. buildCertInfoBlock turns a
 * DeploymentResult into a "var certInfo" script block, and fillTemplate re-encodes that block to
 * match the template's declared charset before putting it in place of the template's marker.
 * deploymentPagePath names each page by its local creation time inside the NOSK folder.
 * isDeploymentPageName accepts exactly that name shape, so removeEarlierPages finds every page
 * made that way, and fileUrlOf turns a page path into the URL a browser opens.
 */
#include "deploy/deployment_page.h"

#include <time.h>

#include <cstdio>
#include <filesystem>

#include "core/code_page.h"
#include "core/script_string.h"
#include "core/text_util.h"

namespace valo {
namespace {

// A missing key gives "", so the block always has all nine lines.
std::string certInfoValue(const ParamMap& info, const char* key) {
  auto it = info.find(key);
  return it == info.end() ? "" : it->second;
}

// A value as string content that no HTML parser state can see: besides the script
// escaping, "<" and ">" become \x3C and \x3E, since a "<!--<script" in a value would
// otherwise keep the template's own "</script>" from ending the element.
std::string pageScriptString(const std::string& value) {
  // The script escaping runs first, so the backslashes of the \x3C and \x3E added below are not
  // escaped again.
  std::string escaped = escapeScriptString(value);
  std::string out;
  out.reserve(escaped.size());
  for (const char c : escaped) {
    if (c == '<') {
      out += "\\x3C";
    } else if (c == '>') {
      out += "\\x3E";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string buildCertInfoBlock(const DeploymentResult& result) {
  // The order here is the order of the block's lines; "certfinger" takes its value from the
  // certInfo key "certHash".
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
    block += pageScriptString(lines[i].second);
    block += '"';
    // Nine lines get eight commas: the test leaves out only the last line.
    if (i + 1 < std::size(lines)) block += ',';
    block += '\n';
  }
  block += "};";
  return block;
}

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `word` (lower case) at `at`, ignoring ASCII case.
bool holdsWordAt(const std::string& text, size_t at, std::string_view word) {
  // Checking `at` first keeps `text.size() - at` from wrapping around when `at` is past the end.
  if (at > text.size() || text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (asciiLower(text[at + i]) != word[i]) return false;
  }
  return true;
}

size_t skipWhiteSpace(const std::string& text, size_t at) {
  while (at < text.size() && isWhiteSpaceChar(text[at])) ++at;
  return at;
}

}  // namespace

bool declaresUtf8(const std::string& templateBytes) {
  // "charset\s*=\s*["']?\s*utf-?8", any case. Every step is forced, so each occurrence
  // of "charset" is read once.
  const std::string& text = templateBytes;
  // 7 is the length of "charset"; a match needs that many bytes left from `at`.
  for (size_t at = 0; at + 7 <= text.size(); ++at) {
    if (!holdsWordAt(text, at, "charset")) continue;
    size_t next = skipWhiteSpace(text, at + 7);
    // Without an "=" this occurrence fails and the scan moves on. For example, `charset = 'UTF8'`
    // passes: the spaces are skipped, one quote is skipped, "utf" matches, the dash is optional
    // and the "8" ends the match.
    if (next >= text.size() || text[next] != '=') continue;
    next = skipWhiteSpace(text, next + 1);
    if (next < text.size() && (text[next] == '"' || text[next] == '\'')) ++next;
    next = skipWhiteSpace(text, next);
    if (!holdsWordAt(text, next, "utf")) continue;
    next += 3;
    if (next < text.size() && text[next] == '-') ++next;
    if (next < text.size() && text[next] == '8') return true;
  }
  return false;
}

std::string fillTemplate(const std::string& templateBytes, const std::string& block,
                         const std::string& wireCodePage) {
  std::string encoded = block;
  // A template that declares UTF-8 gets the block byte for byte.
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
  // Whole seconds go through to_time_t, and the milliseconds are the remainder of the epoch count
  // modulo 1000, so they are always in 0..999.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()) % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char name[64];
  // Four year digits, five two-digit fields and three millisecond digits make 17 digits; the name
  // has 33 characters, well inside the 64-byte buffer.
  std::snprintf(name, sizeof name, "NOSKDepCert.%04d%02d%02d%02d%02d%02d%03d.htm",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, static_cast<int>(millis.count()));
  return deploymentPageFolder(userProfile) + "/" + name;
}

bool isDeploymentPageName(std::string_view name) {
  constexpr std::string_view kPrefix = "NOSKDepCert.";
  constexpr std::string_view kSuffix = ".htm";
  // The `<=` requires at least one character between the prefix and the suffix.
  if (name.size() <= kPrefix.size() + kSuffix.size()) return false;
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  if (name.substr(name.size() - kSuffix.size()) != kSuffix) return false;
  const std::string_view digits =
      name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  // Any number of digits is accepted, not only the 17 that deploymentPagePath writes.
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

void removeEarlierPages(const std::string& folder) {
  std::error_code error;
  // The matches are collected first and removed after the scan, so no file is deleted while the
  // directory iterator is walking.
  std::vector<std::filesystem::path> doomed;
  // The error_code forms throughout: an unreadable folder or entry ends the clean-up, it
  // never throws.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (isDeploymentPageName(it->path().filename().string())) doomed.push_back(it->path());
  }
  // A removal that fails leaves its file in place and does not stop the rest.
  for (const auto& path : doomed) std::filesystem::remove(path, error);
}

std::string fileUrlOf(const std::string& path) {
  std::string url = "file://";
  for (const char c : path) {
    // Working on the unsigned byte keeps bytes of 0x80 and above to two hex digits: each byte of a
    // UTF-8 character is encoded on its own, so 0xC3 gives "%C3".
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += c;
    } else {
      char escaped[4];
      // Four bytes hold "%XX" and the terminating NUL.
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      url += escaped;
    }
  }
  return url;
}

}  // namespace valo
