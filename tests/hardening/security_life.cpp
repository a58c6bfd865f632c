/*
 * Builds a gateway simulator scenario for one user and drives valo-cli through a whole certificate
 * life against it. lifeScenario embeds the secrets and the OTP outbox path the simulator writes
 * codes to; runLife writes the password files, then runs eight commands in a fixed order, each
 * with the shared login arguments plus its own. lifeInputFiles names the files runLife writes so
 * callers can tell them apart from what valo-cli wrote. runLife expects a simulator started from
 * lifeScenario with the same home and secrets.
 */
#include "hardening/security_life.h"

#include "support/life_sys_config.h"
#include "support/test_util.h"

namespace valo::test {

std::string lifeScenario(const TempHome& home, const LifeSecrets& secrets) {
  // The outbox path here must be the same file the OTP command in runLife reads.
  return R"({"otpOutbox": ")" + home.path("otp-outbox.jsonl") + R"(", "sysConfig": )" +
         lifeSysConfig("pfx", false) + R"(,
    "users": [{"id": "A123456789", "password": ")" +
         secrets.loginPassword + R"(", "aeskey": ")" + secrets.sessionKey +
         R"(", "phone": "0912345678", "email": "demo@example.com",
      "cn": "A123456789-00-00", "fnStatus": "10001", "certCount": 0, "effectCertCount": 0}]})";
}

std::vector<std::string> lifeInputFiles(const TempHome& home) {
  // Must list every file runLife writes, or callers scanning the tree would count these as
  // valo-cli's.
  return {home.path("password"), home.path("pfx-password"), home.path("new-pfx-password"),
          home.path("otp-outbox.jsonl")};
}

std::vector<LifeStep> runLife(const TempHome& home, const LifeSecrets& secrets) {
  writeTextFile(home.path("password"), secrets.loginPassword + "\n");
  writeTextFile(home.path("pfx-password"), secrets.pfxPassword + "\n");
  writeTextFile(home.path("new-pfx-password"), secrets.newPfxPassword + "\n");
  // The last code the simulator sent, as a user would copy it from the message.
  const std::string otpCommand =
      "sed -n '$s/.*\"code\":\"\\([0-9]*\\)\".*/\\1/p' " + home.path("otp-outbox.jsonl");
  const std::string pfxPassword = home.path("pfx-password");
  const std::string newPfxPassword = home.path("new-pfx-password");
  // passwd switches the PFX password to the new file, so renew and download after it must pass
  // new-pfx-password.
  const std::vector<std::pair<std::string, std::vector<std::string>>> steps = {
      {"login", {}},
      {"apply", {"--otp-command", otpCommand, "--pfx-password-file", pfxPassword}},
      {"info", {}},
      {"backup", {"--pfx-path", home.path("backup.pfx"), "--pfx-password-file", pfxPassword}},
      {"passwd", {"--pfx-password-file", pfxPassword, "--new-pfx-password-file", newPfxPassword}},
      {"renew", {"--otp-command", otpCommand, "--pfx-password-file", newPfxPassword}},
      {"download", {"--pfx-password-file", newPfxPassword}},
      {"logout", {}},
  };
  std::vector<LifeStep> done;
  for (const auto& [command, extra] : steps) {
    std::vector<std::string> args = {"--yes",      command,           "--id",
                                     "A123456789", "--password-file", home.path("password")};
    // Step options follow the shared login arguments.
    args.insert(args.end(), extra.begin(), extra.end());
    done.push_back({command, runCli(home.tmp(), args)});
    // A failing step is still recorded, so done.back() is the failure and a size below eight means
    // the life stopped early.
    if (done.back().run.status != 0) break;
  }
  return done;
}

}  // namespace valo::test
