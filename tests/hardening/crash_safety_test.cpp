// A writer killed at any moment leaves every file it writes whole: the registry hive, the
// certificate store entries with their keys and the PFX file each hold either what they
// held before the interrupted iteration or what it wrote, and no temporary file is read as
// data.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "hardening/crash_writer/crash_writer.h"
#include "pki/pfx_file.h"
#include "platform/linux/file_cert_store.h"
#include "platform/linux/file_registry.h"
#include "support/temp_home.h"
#include "support/test_certs.h"
#include "support/test_util.h"

extern char** environ;

namespace valo::test {
namespace {

namespace fs = std::filesystem;
using platform::RegistryRoot;

// Which iterations a file may show after a kill: the last finished one or the one after
// it; before the first finished iteration of a run, what it showed before the run or the
// run's first iteration.
struct Allowed {
  std::optional<unsigned> earlier;
  unsigned later = 0;
  bool admits(std::optional<unsigned> iteration) const {
    return iteration == earlier || iteration == later;
  }
  std::string describe() const {
    return (earlier ? std::to_string(*earlier) : std::string("nothing")) + " or " +
           std::to_string(later);
  }
};

// One run of the writer, killed after `delay` (or left to finish when `count` is given);
// returns the last iteration it reported finished.
class WriterRun {
 public:
  WriterRun(const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    const std::string program = VALO_CRASH_WRITER;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    out_ = fds[0];
  }
  ~WriterRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      wait();
    }
    if (out_ >= 0) ::close(out_);
  }
  WriterRun(const WriterRun&) = delete;
  WriterRun& operator=(const WriterRun&) = delete;

  bool started() const { return pid_ > 0; }
  void kill() { ::kill(pid_, SIGKILL); }
  // Waits for the end and returns the exit status (-1 for a signal).
  int wait() {
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    pid_ = -1;
    return waited > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The last "done <i>" line of the output (read to its end: call after wait).
  std::optional<unsigned> lastDone() {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(out_, buffer, sizeof buffer)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      text.append(buffer, static_cast<size_t>(got));
    }
    std::optional<unsigned> last;
    size_t pos = 0;
    while ((pos = text.find("done ", pos)) != std::string::npos) {
      const size_t end = text.find('\n', pos);
      if (end == std::string::npos) break;  // a line cut short
      last = static_cast<unsigned>(std::stoul(text.substr(pos + 5, end - pos - 5)));
      pos = end;
    }
    return last;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

std::optional<unsigned> iterationOfName(const std::string& cn) {
  const std::string prefix = crashCommonName(0).substr(0, 6);  // "crash "
  if (cn.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  return static_cast<unsigned>(std::stoul(cn.substr(prefix.size())));
}

std::string pemOf(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(length));
}

// The hidden names writeFileAtomically gives its temporary files.
std::vector<std::string> temporaryFilesIn(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 8 && name[0] == '.' && name[name.size() - 7] == '.') found.push_back(name);
  }
  return found;
}

class CrashSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    keyFile_ = home_.path("writer-key.pem");
    writeTextFile(keyFile_, pemOf(testKey(0)));
    pfxPath_ = home_.home() + "/NOSK/crash.pfx";
  }

  std::vector<std::string> writerArgs(unsigned first) const {
    return {home_.valoHome(), pfxPath_, keyFile_, std::to_string(first)};
  }

  // The iteration every written thing shows now, checking on the way that it reads whole.
  struct Seen {
    std::optional<unsigned> registry, second, my, ca, pfx;
  };
  Seen look() {
    Seen seen;
    platform::FileRegistry registry(home_.valoHome() + "/registry", "");
    auto iteration = registry.queryValue(RegistryRoot::kCurrentUser, kCrashKey, "Iteration");
    auto text = registry.queryValue(RegistryRoot::kCurrentUser, kCrashKey, "Text");
    EXPECT_EQ(iteration.has_value(), text.has_value());
    if (iteration && text) {
      seen.registry = iteration->dword;
      // The values written together are read together.
      EXPECT_EQ(text->text, crashText(iteration->dword));
    }
    if (auto second =
            registry.queryValue(RegistryRoot::kCurrentUser, kCrashSecondKey, "Iteration")) {
      seen.second = second->dword;
    }

    platform::FileCertStores stores(home_.valoHome());
    seen.my = storedIteration(*stores.openSystemStore("MY"), &stores.keyContainers());
    seen.ca = storedIteration(*stores.openSystemStore("CA"), nullptr);

    if (fileExists(pfxPath_)) {
      EXPECT_EQ(checkPfxFile(pfxPath_, kCrashPfxPassword), 0);
      const std::optional<std::string> bytes = readFileBytes(pfxPath_);
      const unsigned char* cursor = reinterpret_cast<const unsigned char*>(bytes->data());
      Pkcs12Ptr pfx(d2i_PKCS12(nullptr, &cursor, static_cast<long>(bytes->size())));
      ParamMap info;
      if (pfx && readPfxInfo(pfx.get(), kCrashPfxPassword, info) == 0) {
        seen.pfx = iterationOfName(info["cn"]);
      } else {
        ADD_FAILURE() << "the PFX file does not read";
      }
    }
    return seen;
  }

  // The iteration of the store's one certificate of the writer's issuer and serial; with
  // `keys`, that certificate must be linked to its own key.
  std::optional<unsigned> storedIteration(platform::CertStore& store,
                                          platform::KeyContainers* keys) {
    std::optional<unsigned> found;
    int count = 0;
    for (const platform::StoredCert& stored : store.certificates()) {
      X509Ptr cert = certificateFromDer(stored.der);
      if (!cert) {
        ADD_FAILURE() << "a store entry is not a certificate";
        continue;
      }
      ++count;
      found = iterationOfName(commonNameOf(cert.get()));
      if (keys == nullptr) continue;
      if (!stored.keyProvider) {
        ADD_FAILURE() << "the certificate of iteration " << *found << " lost its key link";
        continue;
      }
      const std::optional<std::string> pem = keys->read(stored.keyProvider->container);
      EvpPkeyPtr key = pem ? privateKeyFromPem(*pem) : nullptr;
      EXPECT_TRUE(key && X509_check_private_key(cert.get(), key.get()) == 1)
          << "the key container of iteration " << *found << " does not hold its key";
    }
    EXPECT_LE(count, 1) << "the store holds the replaced certificate beside its replacement";
    return found;
  }

  TempHome home_;
  std::string keyFile_;
  std::string pfxPath_;
};

TEST_F(CrashSafetyTest, EveryFileHoldsTheOldOrTheNewContentAfterAKill) {
  std::mt19937 random(std::random_device{}());
  // A start takes some tens of milliseconds and an iteration as many (every write is
  // synced): mostly delays within the first iterations, so that kills land in every step
  // of one, and some longer ones so that runs get far enough to replace what earlier runs
  // wrote.
  std::uniform_int_distribution<int> shortDelayUs(0, 150000);
  std::uniform_int_distribution<int> longDelayUs(150000, 600000);
  Seen before;
  unsigned next = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(12);
  int round = 0;
  int finishedIterations = 0;
  for (; std::chrono::steady_clock::now() < end; ++round) {
    WriterRun writer(writerArgs(next));
    ASSERT_TRUE(writer.started());
    const int delayUs = round % 4 == 3 ? longDelayUs(random) : shortDelayUs(random);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    writer.kill();
    writer.wait();
    const std::optional<unsigned> last = writer.lastDone();

    SCOPED_TRACE("round " + std::to_string(round) + ", first iteration " + std::to_string(next) +
                 ", killed after " + std::to_string(delayUs) + " us");
    const Seen seen = look();
    auto allowedAfter = [&](std::optional<unsigned> earlier) {
      return last ? Allowed{*last, *last + 1} : Allowed{earlier, next};
    };
    const std::pair<const char*, std::pair<std::optional<unsigned>, std::optional<unsigned>>>
        checks[] = {{"registry values", {before.registry, seen.registry}},
                    {"second registry key", {before.second, seen.second}},
                    {"MY store", {before.my, seen.my}},
                    {"CA store", {before.ca, seen.ca}},
                    {"PFX file", {before.pfx, seen.pfx}}};
    for (const auto& [what, values] : checks) {
      const Allowed allowed = allowedAfter(values.first);
      EXPECT_TRUE(allowed.admits(values.second))
          << what << " shows iteration "
          << (values.second ? std::to_string(*values.second) : std::string("nothing"))
          << ", expected " << allowed.describe();
    }
    if (::testing::Test::HasFailure()) return;
    if (last) finishedIterations += static_cast<int>(*last - next + 1);
    // The next run starts past anything this one may have begun, so it replaces it.
    next = (last ? *last : next) + 2;
    before = seen;
  }
  RecordProperty("rounds", round);
  RecordProperty("finishedIterations", finishedIterations);

  // A run that finishes cleans up what the killed runs left in the program's own folders.
  WriterRun finishing({home_.valoHome(), pfxPath_, keyFile_, std::to_string(next), "1"});
  ASSERT_TRUE(finishing.started());
  ASSERT_EQ(finishing.wait(), 0);
  EXPECT_EQ(finishing.lastDone(), next);
  for (const char* folder : {"registry", "certstores/MY", "certstores/CA"}) {
    EXPECT_EQ(temporaryFilesIn(home_.valoHome() + "/" + folder), std::vector<std::string>())
        << folder;
  }
  const Seen seen = look();
  EXPECT_EQ(seen.registry, next);
  EXPECT_EQ(seen.my, next);
  EXPECT_EQ(seen.pfx, next);
}

}  // namespace
}  // namespace valo::test
