#ifndef VALO_TESTS_HARDENING_SECURITY_LIFE_H_
#define VALO_TESTS_HARDENING_SECURITY_LIFE_H_

#include <string>
#include <vector>

#include "cli/cli_process.h"
#include "support/gateway_sim_process.h"
#include "support/temp_home.h"

namespace valo::test {

// The secrets of one certificate life, each distinct enough that finding it in a file
// cannot be chance.
struct LifeSecrets {
  std::string loginPassword = "Lgn7Qv2Secret";
  std::string pfxPassword = "pfxsecret48";
  std::string newPfxPassword = "newsecret59";
  std::string sessionKey = "Sk9Zq4Wm2Xr7Bt5L";  // the gateway's aeskey for the login
};

// A simulator whose one user logs in with `secrets` and gets certificates into a PFX file
// first and the store second, so a life writes every kind of file.
std::string lifeScenario(const TempHome& home, const LifeSecrets& secrets);

struct LifeStep {
  std::string command;
  CliRun run;
};

// A whole life through valo-cli: login, apply, info, backup, passwd, renew, download,
// logout, each run in home.tmp(). Writes the password files it needs under home.root(),
// and stops at the first step that fails.
std::vector<LifeStep> runLife(const TempHome& home, const LifeSecrets& secrets);

// The files runLife writes itself (inputs of valo-cli), besides those in home.tmp()
// that hold valo-cli's standard streams.
std::vector<std::string> lifeInputFiles(const TempHome& home);

}  // namespace valo::test

#endif  // VALO_TESTS_HARDENING_SECURITY_LIFE_H_
