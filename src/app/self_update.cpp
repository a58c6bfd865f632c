#include "app/self_update.h"

#include <elf.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "core/file_util.h"

namespace valo {
namespace {

namespace fs = std::filesystem;

constexpr int kRemoveAttempts = 20;
constexpr std::chrono::milliseconds kRemovePause(500);

bool pathPresent(const std::string& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Keeps the running program under the retired name without ever moving it away.
bool keepAsRetired(const UpdateFiles& files) {
  if (pathPresent(files.retired)) return false;
  std::error_code error;
  fs::create_hard_link(files.executable, files.retired, error);
  if (!error) return true;
  // A file system without hard links: a complete copy serves the same purpose.
  std::optional<std::string> bytes = readFileBytes(files.executable);
  if (!bytes || pathPresent(files.retired)) return false;
  return writeFileAtomically(files.retired, *bytes, 0755) == AtomicWriteResult::kOk;
}

// The fields of an ELF header that decide whether this machine runs a file. Both header
// layouts begin with the identification, type and machine at the same offsets.
struct ElfIdentity {
  unsigned char elfClass = 0;
  unsigned char byteOrder = 0;
  uint16_t type = 0;
  uint16_t machine = 0;
};

std::optional<ElfIdentity> readElfIdentity(const std::string& path) {
  std::array<unsigned char, EI_NIDENT + 4> header{};
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) return std::nullopt;
  if (std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  ElfIdentity identity;
  identity.elfClass = header[EI_CLASS];
  identity.byteOrder = header[EI_DATA];
  auto half = [&](size_t at) {
    return identity.byteOrder == ELFDATA2MSB
               ? static_cast<uint16_t>(header[at] << 8 | header[at + 1])
               : static_cast<uint16_t>(header[at + 1] << 8 | header[at]);
  };
  identity.type = half(EI_NIDENT);
  identity.machine = half(EI_NIDENT + 2);
  return identity;
}

}  // namespace

bool isProgramForThisMachine(const std::string& candidate, const std::string& reference) {
  std::optional<ElfIdentity> wanted = readElfIdentity(reference);
  std::optional<ElfIdentity> given = readElfIdentity(candidate);
  if (!wanted || !given) return false;
  return (given->type == ET_EXEC || given->type == ET_DYN) && given->elfClass == wanted->elfClass &&
         given->byteOrder == wanted->byteOrder && given->machine == wanted->machine;
}

bool makeExecutable(const std::string& path) {
  std::error_code error;
  fs::permissions(path, static_cast<fs::perms>(0755), fs::perm_options::replace, error);
  return !error;
}

bool rollBackUpdate(const UpdateFiles& files) {
  std::error_code error;
  fs::rename(files.retired, files.executable, error);
  return !error;
}

UpdateFiles UpdateFiles::forExecutable(const std::string& executable) {
  return {executable, executable + ".new", executable + ".dpc"};
}

bool removeRetiredFile(const std::string& retired, platform::Clock& clock) {
  if (!pathPresent(retired)) return true;
  for (int attempt = 1;; ++attempt) {
    std::error_code error;
    fs::remove(retired, error);
    if (!pathPresent(retired)) return true;
    if (attempt == kRemoveAttempts) return false;
    clock.sleepFor(kRemovePause);
  }
}

SwapResult swapInUpdate(const UpdateFiles& files) {
  if (!makeExecutable(files.update)) return SwapResult::kReplaceFailed;
  if (!keepAsRetired(files)) return SwapResult::kRetireFailed;
  std::error_code error;
  fs::rename(files.update, files.executable, error);
  if (error) {
    // The program is still in place, so its second name is only clutter.
    std::error_code ignored;
    fs::remove(files.retired, ignored);
    return SwapResult::kReplaceFailed;
  }
  return SwapResult::kSwapped;
}

}  // namespace valo
