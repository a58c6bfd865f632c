#ifndef VALO_TESTS_OPS_LIFECYCLE_FIXTURE_H_
#define VALO_TESTS_OPS_LIFECYCLE_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/file_util.h"
#include "ops/user_cert_import.h"
#include "platform/pkcs12.h"
#include "session/session_sim_fixture.h"

namespace valo::test {

// A logged-in user of the simulator with a function status and certificates, the
// configuration loaded from the simulator, and helpers to answer the dialogs and read
// what the progress window showed.
class LifecycleTest : public SessionSimTest {
 protected:
  using Answer = platform::ScriptedUi::DialogAnswer;
  static constexpr char kPfxPassword[] = "abcdefg1";

  // The demo user with `fnStatus` and `certs`; `extra` adds top-level scenario keys.
  void startUser(const std::string& fnStatus, const nlohmann::json& certs = nlohmann::json::array(),
                 nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json user = {{"id", kUserId},        {"password", kPassword}, {"cn", kCn},
                           {"fnStatus", fnStatus}, {"certCount", 0},        {"effectCertCount", 0},
                           {"certs", certs}};
    if (extra.contains("user")) {
      for (auto& [key, value] : extra["user"].items()) user[key] = value;
      extra.erase("user");
    }
    extra["users"] = nlohmann::json::array({user});
    ASSERT_NO_FATAL_FAILURE(startLoggedIn(extra.dump()));
    ASSERT_FALSE(context().config.get("version").empty()) << "configuration not loaded";
    context().config.set("userIdno", kUserId);
  }

  void useStores(const std::string& primary, const std::string& secondary) {
    context().config.set("env.write.primaryCertStore", primary);
    context().config.set("env.write.secondaryCertStore", secondary);
  }

  std::string keyFolder() { return context().config.get("env.userPrivateKeyFolder"); }
  std::vector<std::string> keyFiles() {
    std::vector<std::string> files;
    if (!std::filesystem::exists(keyFolder())) return files;
    for (const auto& entry : std::filesystem::directory_iterator(keyFolder())) {
      if (entry.path().extension() == ".p8") files.push_back(entry.path().string());
    }
    return files;
  }

  // One save-dialog round: path, password and its confirmation.
  void answerSave(const std::string& path) {
    platform_.ui.queueDialogAnswer(
        Answer{std::nullopt,
               {{"path", path}, {"password", kPfxPassword}, {"confirmation", kPfxPassword}}});
  }
  // One load-dialog round: the password (the path as the dialog shows it).
  void answerLoad() {
    platform_.ui.queueDialogAnswer(Answer{std::nullopt, {{"password", kPfxPassword}}});
  }

  // Every progress update as "<step>/<total> <text>", checking the title and the caption
  // of each (the caption is the format itself; the closing update has none).
  std::vector<std::string> progressSteps(const std::string& title) {
    std::vector<std::string> steps;
    for (const auto& call : platform_.ui.progressCalls()) {
      EXPECT_EQ(call.title, title);
      EXPECT_EQ(call.subtitle, call.position < 0 ? "" : "步驟 %d / %d, %s");
      steps.push_back(std::to_string(call.position) + "/" + std::to_string(call.range) + " " +
                      call.message);
    }
    return steps;
  }

  // The opened value of parameter `name` in the last post of `action`.
  std::string lastParameter(const std::string& action, const std::string& name) {
    const auto lines = posts(action);
    EXPECT_FALSE(lines.empty()) << action << " was not posted";
    return lines.empty() ? std::string() : parameter(lines.back(), name);
  }

  // The PFX at `path` opened with the test password: its contents, or nullopt.
  std::optional<platform::PfxContents> openPfx(const std::string& path) {
    const std::optional<std::string> der = readFileBytes(path);
    if (!der) return std::nullopt;
    Pkcs12Ptr pfx = platform::decodePkcs12(*der);
    if (!pfx) return std::nullopt;
    return platform::parsePfx(pfx.get(), kPfxPassword);
  }
};

}  // namespace valo::test

#endif  // VALO_TESTS_OPS_LIFECYCLE_FIXTURE_H_
