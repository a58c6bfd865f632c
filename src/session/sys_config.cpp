/*
 * Reads and writes configuration entries, loading on demand, and derives the PFX path.
 */
#include "session/sys_config.h"

#include "core/file_util.h"

namespace valo {

std::string SysConfig::get(const std::string& key) {
  if (entries_.empty() && loader_) loader_(*this);
  auto it = entries_.find(key);
  return it == entries_.end() ? std::string() : it->second;
}

std::string SysConfig::userPfxFilePath() {
  const std::string path = get("env.userPfxFilePath");
  const std::string idno = get("userIdno");
  const size_t nameStart = path.rfind(kPathSeparator) + 1;  // 0 without a separator
  const std::string name = path.substr(nameStart);
  // A name has no stem when it is empty or is one leading dot with no other dot, like ".pfx";
  // ".a.pfx" is kept.
  const bool noStem = name.empty() || (name[0] == '.' && name.find('.', 1) == std::string::npos);
  // With idno "A1", "/h/NOSK/.pfx" and "/h/NOSK/" both become "/h/NOSK/A1.pfx", while
  // "/h/NOSK/x.pfx" is returned unchanged.
  if (path.empty() || idno.empty() || !noStem) return path;
  return path.substr(0, nameStart) + idno + (name.empty() ? ".pfx" : name);
}

void SysConfig::set(const std::string& key, const std::string& value) { entries_[key] = value; }

}  // namespace valo
