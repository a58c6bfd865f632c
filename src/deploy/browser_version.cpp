#include "deploy/browser_version.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <regex>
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

// The first dotted number of `line` as "%d.%d.%d.%d", or "".
std::string dottedVersionOf(const std::string& line) {
  static const std::regex kDottedNumber(R"([0-9]+(\.[0-9]+)+)");
  std::smatch match;
  if (!std::regex_search(line, match, kDottedNumber)) return "";
  const std::vector<std::string> parts = splitText(match.str(), ".");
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
  if (!line) return "";
  version = dottedVersionOf(*line);
  if (identity) versionCache().remember(*identity, version);
  return version;
}

std::string majorVersionText(const std::string& version) {
  static const std::regex kVersion(R"(^([0-9]+)(\.[0-9]+)*$)");
  return regexReplaceAll(version, kVersion, "$1");
}

}  // namespace valo
