// What a whole life leaves behind: private files and folders, no secret outside the key
// and PFX files, and no gateway trusted that the pinned CA did not issue.
//
// Elsewhere: the deployment page's mode (deploy/deploy_certificate_test.cpp) and the
// gateway client's refusal of a server certificate outside the pin
// (gateway/gateway_reply_test.cpp, gateway/tls_trust_test.cpp).

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/file_util.h"
#include "core/openssl_ptr.h"
#include "hardening/security_life.h"
#include "support/test_util.h"

namespace valo::test {
namespace {

namespace fs = std::filesystem;

unsigned modeOf(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// By the name's end: the default PFX name of a user whose CN is not known yet is ".pfx".
bool isPfxFile(const fs::path& path) { return endsWith(path.filename().string(), ".pfx"); }

bool isKeyOrPfxFile(const fs::path& path, const std::string& keysFolder) {
  return isPfxFile(path) || endsWith(path.filename().string(), ".p8") ||
         path.parent_path() == keysFolder;
}

// Every file under `root` that this test did not write itself (the simulator's state
// included).
std::vector<fs::path> filesWrittenByTheProgram(const TempHome& home) {
  std::vector<std::string> excluded = lifeInputFiles(home);
  for (const char* stream : {"cli.stdin", "cli.stdout", "cli.stderr"}) {
    excluded.push_back(home.tmp() + "/" + stream);
  }
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(home.root()); it != fs::end(it); ++it) {
    const std::string path = it->path().string();
    if (it->is_directory() && it->path().filename().string().rfind("valo-gateway-sim-", 0) == 0) {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() &&
               std::find(excluded.begin(), excluded.end(), path) == excluded.end()) {
      files.push_back(it->path());
    }
  }
  return files;
}

std::string bytesOf(const BIGNUM* number) {
  std::string bytes(static_cast<size_t>(BN_num_bytes(number)), '\0');
  BN_bn2bin(number, reinterpret_cast<unsigned char*>(bytes.data()));
  return bytes;
}

std::string hexOf(const BIGNUM* number, bool upper) {
  char* text = BN_bn2hex(number);
  std::string hex = text;
  OPENSSL_free(text);
  if (!upper) std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
  return hex;
}

// What gives a private key away: its secret numbers as bytes and hexadecimal, and the
// last whole lines of its PEM text (which encode only secret numbers).
std::vector<std::pair<std::string, std::string>> tracesOfKey(const std::string& pem,
                                                             const std::string& name) {
  std::vector<std::pair<std::string, std::string>> traces;
  EvpPkeyPtr key = privateKeyFromPem(pem);
  if (!key) {
    ADD_FAILURE() << name << " is not a private key";
    return traces;
  }
  BIGNUM* d = nullptr;
  BIGNUM* p = nullptr;
  EVP_PKEY_get_bn_param(key.get(), "d", &d);
  EVP_PKEY_get_bn_param(key.get(), "rsa-factor1", &p);
  if (d != nullptr) {
    traces.push_back({name + ": private exponent", bytesOf(d)});
    traces.push_back({name + ": private exponent in hex", hexOf(d, true)});
    traces.push_back({name + ": private exponent in hex", hexOf(d, false)});
  }
  if (p != nullptr) traces.push_back({name + ": prime", bytesOf(p)});
  BN_clear_free(d);
  BN_clear_free(p);
  std::vector<std::string> lines;
  for (size_t start = 0; start < pem.size();) {
    size_t end = pem.find('\n', start);
    if (end == std::string::npos) end = pem.size();
    if (end - start == 64) lines.push_back(pem.substr(start, 64));
    start = end + 1;
  }
  for (size_t i = lines.size() >= 2 ? lines.size() - 2 : 0; i < lines.size(); ++i) {
    traces.push_back({name + ": PEM text", lines[i]});
  }
  return traces;
}

class SecurityTest : public ::testing::Test {
 protected:
  TempHome home_;
  LifeSecrets secrets_;
};

TEST_F(SecurityTest, AWholeLifeKeepsItsSecretsInPrivateKeyAndPfxFilesOnly) {
  GatewaySimProcess sim(lifeScenario(home_, secrets_));
  ASSERT_TRUE(sim.ready()) << sim.error();
  ProgramsUseSimulator programsUseSim(sim);
  const std::vector<LifeStep> steps = runLife(home_, secrets_);
  ASSERT_EQ(steps.size(), 8u);
  ASSERT_EQ(steps.back().run.status, 0) << steps.back().command << ": " << steps.back().run.err;
  // The session key the test looks for is the one the gateway handed out.
  ASSERT_FALSE(sim.journalOf("doLogin").empty());

  const std::string keysFolder = home_.valoHome() + "/keys";
  std::vector<std::pair<std::string, std::string>> secrets = {
      {"login password", secrets_.loginPassword},
      {"PFX password", secrets_.pfxPassword},
      {"new PFX password", secrets_.newPfxPassword},
      {"session key", secrets_.sessionKey}};
  int keyFiles = 0;
  int p8Files = 0;
  int pfxFiles = 0;
  const std::vector<fs::path> written = filesWrittenByTheProgram(home_);
  for (const fs::path& path : written) {
    if (!isKeyOrPfxFile(path, keysFolder)) continue;
    // Key and PFX files are the user's alone, in folders that are too.
    EXPECT_EQ(modeOf(path), 0600u) << path;
    if (path.parent_path() != home_.root()) {  // backup.pfx: a folder the user chose
      EXPECT_EQ(modeOf(path.parent_path()), 0700u) << path.parent_path();
    }
    if (isPfxFile(path)) {
      ++pfxFiles;
      continue;
    }
    path.parent_path() == keysFolder ? ++keyFiles : ++p8Files;
    const std::vector<std::pair<std::string, std::string>> traces =
        tracesOfKey(readTextFile(path), path.filename().string());
    secrets.insert(secrets.end(), traces.begin(), traces.end());
  }
  // The application's and the renewal's keys, and the store's copies.
  EXPECT_EQ(p8Files, 2);
  EXPECT_GE(keyFiles, 1);
  EXPECT_EQ(pfxFiles, 2);  // the user's PFX file and the backup

  // The program's state is private as a whole.
  for (const auto& entry : fs::recursive_directory_iterator(home_.valoHome())) {
    EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
  }

  int looked = 0;
  for (const fs::path& path : written) {
    if (isKeyOrPfxFile(path, keysFolder)) continue;
    ++looked;
    const std::string content = readTextFile(path);
    for (const auto& [what, secret] : secrets) {
      EXPECT_EQ(content.find(secret), std::string::npos) << what << " found in " << path;
    }
  }
  EXPECT_GT(looked, 5);  // the registry hive, the store entries, ...
  for (const LifeStep& step : steps) {
    for (const auto& [what, secret] : secrets) {
      EXPECT_EQ(step.run.out.find(secret), std::string::npos)
          << what << " in the output of " << step.command;
      EXPECT_EQ(step.run.err.find(secret), std::string::npos)
          << what << " in the error output of " << step.command;
    }
  }
}

TEST_F(SecurityTest, TheProgramSendsNothingToAGatewayOutsideThePinnedCa) {
  GatewaySimProcess::Options options;
  options.scenario = lifeScenario(home_, secrets_);
  options.serverCert = GatewaySimProcess::demoFile("rogue-server.pem");
  options.serverKey = GatewaySimProcess::demoFile("rogue-server-key.pem");
  GatewaySimProcess sim(options);
  ASSERT_TRUE(sim.ready()) << sim.error();
  ProgramsUseSimulator programsUseSim(sim);
  writeTextFile(home_.path("password"), secrets_.loginPassword + "\n");
  const CliRun run = runCli(home_.tmp(), {"--yes", "login", "--id", "A123456789", "--password-file",
                                          home_.path("password")});
  EXPECT_NE(run.status, 0);
  // curl's "peer certificate cannot be authenticated", as the transport reports it.
  EXPECT_NE(run.err.find("[60]"), std::string::npos) << run.out << run.err;
  EXPECT_TRUE(sim.journal().empty());
}

}  // namespace
}  // namespace valo::test
