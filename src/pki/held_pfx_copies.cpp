/*
 * Keeps under a state folder one record per PFX file that a password opened: its absolute path,
 * the SHA-1 thumbprint of its bytes and the DER of its key's certificate. recordHeldPfx writes or
 * removes that record; heldPfxCopies reads all records back, deletes those whose PFX is gone,
 * unreadable or changed since recording, and returns the rest sorted by path. The record's file
 * name comes from the thumbprint of the path, so a path has at most one record.
 */
#include "pki/held_pfx_copies.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "core/base64.h"
#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "platform/cert_store.h"
#include "platform/pkcs12.h"

namespace valo {
namespace {

constexpr char kCopySuffix[] = ".copy";
constexpr char kPathKey[] = "path=";
constexpr char kDigestKey[] = "pfx-sha1=";
constexpr char kCertKey[] = "certificate=";

std::string absoluteOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Falls back to the path as given; lexically_normal removes "." and ".." parts without touching
  // the file system.
  return error ? path : absolute.lexically_normal().string();
}

// One copy per PFX path, named by the path's digest, so a rewrite replaces it.
std::string copyFileFor(const std::string& stateRoot, const std::string& absolutePath) {
  return heldPfxFolder(stateRoot) + kPathSeparator + platform::sha1Thumbprint(absolutePath) +
         kCopySuffix;
}

struct ParsedCopy {
  std::string path;
  std::string digest;
  std::string certDer;
};

// Reads lines of the form key=value; unknown lines are ignored, a repeated key keeps its last
// value, and a final line without a newline is still read.
std::optional<ParsedCopy> parseCopy(const std::string& text) {
  ParsedCopy copy;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (line.starts_with(kPathKey)) {
      // sizeof counts the terminating NUL, hence the minus one.
      copy.path = line.substr(sizeof(kPathKey) - 1);
    } else if (line.starts_with(kDigestKey)) {
      copy.digest = line.substr(sizeof(kDigestKey) - 1);
    } else if (line.starts_with(kCertKey)) {
      const std::vector<uint8_t> der = base64DecodeAll(line.substr(sizeof(kCertKey) - 1));
      copy.certDer.assign(der.begin(), der.end());
    }
    start = end + 1;
  }
  // All three fields are required; a record missing any of them is treated as unreadable.
  if (copy.path.empty() || copy.digest.empty() || copy.certDer.empty()) return std::nullopt;
  return copy;
}

// The key's certificate of the PFX bytes, or "" when the password does not open them.
std::string keyCertificateOf(const std::string& pfxBytes, const std::string& password) {
  Pkcs12Ptr pfx = platform::decodePkcs12(pfxBytes);
  if (!pfx) return std::string();
  std::optional<platform::PfxContents> contents = platform::parsePfx(pfx.get(), password);
  // A PFX without a certificate is handled like a wrong password.
  if (!contents || !contents->certificate) return std::string();
  return certificateDer(contents->certificate.get());
}

}  // namespace

std::string heldPfxFolder(const std::string& stateRoot) {
  return stateRoot + kPathSeparator + "held-pfx";
}

void recordHeldPfx(const std::string& stateRoot, const std::string& pfxPath,
                   const std::string& password) {
  // Empty arguments neither write nor remove anything.
  if (stateRoot.empty() || pfxPath.empty()) return;
  const std::string path = absoluteOf(pfxPath);
  const std::string copyFile = copyFileFor(stateRoot, path);
  const std::optional<std::string> bytes = readFileBytes(path);
  // An unreadable PFX or a wrong password leaves certDer empty, which removes any existing record
  // for the path.
  const std::string certDer = bytes ? keyCertificateOf(*bytes, password) : std::string();
  // A line break in the path would end its line in the copy; such a file is not followed.
  if (certDer.empty() || path.find('\n') != std::string::npos) {
    ::unlink(copyFile.c_str());
    return;
  }
  // One line per key, in the format parseCopy reads.
  const std::string text = std::string(kPathKey) + path + "\n" + kDigestKey +
                           platform::sha1Thumbprint(*bytes) + "\n" + kCertKey +
                           base64Encode(certDer) + "\n";
  createParentFolders(copyFile);
  // Mode 0600 restricts the record to its owner.
  if (writeFileAtomically(copyFile, text, 0600) != AtomicWriteResult::kOk) {
    // Better no copy than one that describes an earlier file.
    ::unlink(copyFile.c_str());
  }
}

std::vector<HeldPfxCopy> heldPfxCopies(const std::string& stateRoot) {
  std::vector<HeldPfxCopy> copies;
  const std::string folder = heldPfxFolder(stateRoot);
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return copies;
  std::vector<std::string> files;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Skips hidden names and a name that is only ".copy".
    if (name.size() > sizeof(kCopySuffix) - 1 && name.ends_with(kCopySuffix) &&
        name.front() != '.') {
      files.push_back(folder + kPathSeparator + std::string(name));
    }
  }
  ::closedir(dir);
  for (const std::string& file : files) {
    const std::optional<std::string> text = readFileBytes(file);
    if (!text) continue;  // vanished under us: another process dropped it
    const std::optional<ParsedCopy> copy = parseCopy(*text);
    const std::optional<std::string> pfx = copy ? readFileBytes(copy->path) : std::nullopt;
    // A record that fails to parse leaves pfx empty, so the short-circuit never dereferences copy
    // when it is empty; such records are deleted too.
    if (!pfx || platform::sha1Thumbprint(*pfx) != copy->digest) {
      ::unlink(file.c_str());
      continue;
    }
    copies.push_back(HeldPfxCopy{copy->path, copy->certDer});
  }
  // Sorting makes the order independent of readdir's order.
  std::sort(copies.begin(), copies.end(),
            [](const HeldPfxCopy& a, const HeldPfxCopy& b) { return a.pfxPath < b.pfxPath; });
  return copies;
}

}  // namespace valo
