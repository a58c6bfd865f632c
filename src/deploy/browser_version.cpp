#include "deploy/browser_version.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <tuple>

#include "core/text_util.h"

namespace valo {
namespace {

constexpr std::chrono::milliseconds kVersionTimeLimit(5000);

// What identifies one build of an executable: a replaced or updated file gets asked again.
using FileIdentity = std::tuple<std::string, long long, long long, long long>;

// The answers of executables already asked. Shared by every caller in the process: the
// point is to ask a slow browser once, however many discoveries run.
class VersionCache {
 public:
  bool find(const FileIdentity& file, std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = versions_.find(file);
    if (it == versions_.end()) return false;
    version = it->second;
    return true;
  }
  void remember(const FileIdentity& file, const std::string& version) {
    std::lock_guard<std::mutex> lock(mutex_);
    versions_[file] = version;
  }

 private:
  std::mutex mutex_;
  std::map<FileIdentity, std::string> versions_;
};

VersionCache& versionCache() {
  static VersionCache cache;
  return cache;
}

std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{path, static_cast<long long>(info.st_mtim.tv_sec),
                      static_cast<long long>(info.st_mtim.tv_nsec),
                      static_cast<long long>(info.st_size)};
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t digitsEnd(const std::string& text, size_t at) {
  while (at < text.size() && isDigit(text[at])) ++at;
  return at;
}

// The first "[0-9]+(\.[0-9]+)+" of `text`, or "".
std::string firstDottedNumber(const std::string& text) {
  for (size_t start = 0; start < text.size();) {
    if (!isDigit(text[start])) {
      ++start;
      continue;
    }
    size_t end = digitsEnd(text, start);
    const size_t numberEnd = end;
    while (end + 1 < text.size() && text[end] == '.' && isDigit(text[end + 1])) {
      end = digitsEnd(text, end + 1);
    }
    if (end > numberEnd) return text.substr(start, end - start);
    start = numberEnd;
  }
  return "";
}

// The first dotted number of `line` as "%d.%d.%d.%d", or "".
std::string dottedVersionOf(const std::string& line) {
  const std::string dotted = firstDottedNumber(line);
  if (dotted.empty()) return "";
  const std::vector<std::string> parts = splitText(dotted, ".");
  int numbers[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < parts.size() && i < 4; ++i) numbers[i] = leadingDigitsToInt(parts[i]);
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", numbers[0], numbers[1], numbers[2], numbers[3]);
  return text;
}

}  // namespace

std::string fileVersionText(platform::Shell& shell, const std::string& path) {
  const std::optional<FileIdentity> identity = identityOf(path);
  std::string version;
  if (identity && versionCache().find(*identity, version)) return version;
  const std::optional<std::string> line =
      shell.runForFirstLine(path, {"--version"}, kVersionTimeLimit);
  // A failure is kept like an answer: a browser that timed out would otherwise cost the
  // whole time limit again at every discovery.
  version = line ? dottedVersionOf(*line) : "";
  if (identity) versionCache().remember(*identity, version);
  return version;
}

std::string majorVersionText(const std::string& version) {
  const size_t majorEnd = digitsEnd(version, 0);
  if (majorEnd == 0) return version;
  for (size_t at = majorEnd; at < version.size(); at = digitsEnd(version, at + 1)) {
    if (version[at] != '.' || at + 1 == version.size() || !isDigit(version[at + 1])) {
      return version;
    }
  }
  return version.substr(0, majorEnd);
}

}  // namespace valo
