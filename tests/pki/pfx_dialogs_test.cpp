// The PFX dialogs' handlers and the password policy, answered through the scripted UI.
#include "pki/pfx_dialogs.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/scripted_ui.h"

namespace valo {
namespace {

struct PolicyValues {
  const char* minLen = "";
  const char* maxLen = "";
  const char* digit = "";
  const char* upper = "";
  const char* lower = "";
  const char* punctuation = "";
};

PfxPasswordPolicy policyOf(const PolicyValues& values) {
  SysConfig config;
  config.set("pfx.pwd.prompt", "規則");
  config.set("pfx.pwd.minLen", values.minLen);
  config.set("pfx.pwd.maxLen", values.maxLen);
  config.set("pfx.pwd.digit", values.digit);
  config.set("pfx.pwd.UCAlph", values.upper);
  config.set("pfx.pwd.LCAlph", values.lower);
  config.set("pfx.pwd.punctuation", values.punctuation);
  return PfxPasswordPolicy::fromConfig(config);
}

// What the save dialog's OK handler shows ("" when it accepts).
std::string saveRefusal(const PfxPasswordPolicy& policy, const std::string& path,
                        const std::string& password, const std::string& confirmation) {
  SavePfxDialog dialog(policy, path);
  dialog.password = password;
  dialog.confirmation = confirmation;
  platform::ScriptedUi ui;
  const bool accepted = dialog.accept(ui);
  EXPECT_EQ(accepted, ui.messageTexts().empty());
  EXPECT_LE(ui.messageTexts().size(), 1u);
  return accepted ? "" : ui.messageTexts().front();
}

TEST(PfxPasswordPolicyTest, ReadsTheConfigurationAsTheGatewayWritesIt) {
  const PfxPasswordPolicy policy = policyOf({" 8x", "16", "Y", "y", "Yes", "Y"});
  EXPECT_EQ(policy.prompt, "規則");
  EXPECT_EQ(policy.minLength, 8);
  EXPECT_EQ(policy.maxLength, 16);
  EXPECT_TRUE(policy.digit);
  EXPECT_FALSE(policy.upperCase);  // "y"
  EXPECT_FALSE(policy.lowerCase);  // "Yes"
  EXPECT_TRUE(policy.special);
}

TEST(PfxPasswordPolicyTest, LengthsCountCharactersAsTyped) {
  EXPECT_EQ(utf16Length("abc"), 3);
  EXPECT_EQ(utf16Length("密碼"), 2);
  EXPECT_EQ(utf16Length("a\xF0\x9F\x94\x91"), 3);  // a key emoji is a surrogate pair
  const PfxPasswordPolicy policy = policyOf({"3", "4"});
  EXPECT_EQ(policy.lengthRefusal("憑證"), "密碼長度不足\n");
  EXPECT_EQ(policy.lengthRefusal("憑證檔密"), std::nullopt);
  EXPECT_EQ(policy.lengthRefusal("憑證檔密碼"), "密碼長度超過限制\n");
}

TEST(SavePfxDialogTest, OkChecksInOrderWithTheirMessages) {
  const PfxPasswordPolicy minEightDigit = policyOf({"8", "16", "Y"});
  const PfxPasswordPolicy everyClass = policyOf({"0", "0", "Y", "Y", "Y", "Y"});
  const PfxPasswordPolicy none = policyOf({"-1", "0", "y", "Yes"});
  struct Case {
    const PfxPasswordPolicy* policy;
    const char* path;
    const char* password;
    const char* confirmation;
    const char* message;
  };
  const Case cases[] = {
      {&minEightDigit, "/h/a.pfx", "abcdefg", "abcdefg", "密碼長度不足\n"},
      {&minEightDigit, "/h/a.pfx", "abcdefgh", "abcdefgh", "憑證檔密碼必需包含數字\n"},
      {&minEightDigit, "/h/a.pfx", "abcdefg1", "abcdefg1", ""},
      {&minEightDigit, "/h/a.pfx", "abcdefg1abcdefg12", "abcdefg1abcdefg12", "密碼長度超過限制\n"},
      // The path first, then the confirmation, then the length.
      {&minEightDigit, " \t ", "a", "b", "憑證儲存路徑未指定\n"},
      {&minEightDigit, "/h/a.pfx", "a", "b", "密碼與密碼確認欄位值不同\n"},
      {&minEightDigit, "/h/a.pfx", "", "", "密碼長度不足\n"},
      // Classes in the order digit, upper, lower, special; only for a typed password.
      {&everyClass, "/h/a.pfx", "", "", ""},
      {&everyClass, "/h/a.pfx", "Ab!", "Ab!", "憑證檔密碼必需包含數字\n"},
      {&everyClass, "/h/a.pfx", "b1!", "b1!", "憑證檔密碼必需包含大寫英文字母\n"},
      {&everyClass, "/h/a.pfx", "A1!", "A1!", "憑證檔密碼必需包含小寫英文字母\n"},
      {&everyClass, "/h/a.pfx", "Ab1", "Ab1", "憑證檔密碼必需包含特殊符號\n"},
      {&everyClass, "/h/a.pfx", "Ab1密", "Ab1密", ""},
      // "y" and "Y..." require nothing.
      {&none, "/h/a.pfx", "x", "x", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " | " + c.password + " | " + c.confirmation);
    EXPECT_EQ(saveRefusal(*c.policy, c.path, c.password, c.confirmation), c.message);
  }
}

TEST(SavePfxDialogTest, ChoosingAFolderKeepsTheTypedFileName) {
  struct Case {
    const char* before;
    const char* folder;
    const char* after;
  };
  const Case cases[] = {
      {"/a/cert.pfx", "/b", "/b/cert.pfx"},
      {"/a/cert.pfx", "/", "/cert.pfx"},
      {"/a/cert.pfx", "/b/", "/b/cert.pfx"},
      {"cert.pfx", "/home/u/我的 憑證", "/home/u/我的 憑證/cert.pfx"},
  };
  for (const Case& c : cases) {
    SavePfxDialog dialog(PfxPasswordPolicy{}, c.before);
    dialog.folderChosen(c.folder);
    EXPECT_EQ(dialog.path, c.after) << c.before << " + " << c.folder;
  }
}

TEST(LoadPfxDialogTest, RefusesOnlyAnEmptyPath) {
  platform::ScriptedUi ui;
  LoadPfxDialog dialog("");
  EXPECT_FALSE(dialog.accept(ui));
  dialog.fileChosen("   ");
  EXPECT_TRUE(dialog.accept(ui));  // the file check then fails, not the dialog
  EXPECT_EQ(ui.messageTexts(), std::vector<std::string>{"憑證檔儲存路徑未指定"});
}

TEST(ChangePfxPasswordDialogTest, OkChecksInOrderWithTheirMessages) {
  const PfxPasswordPolicy policy = policyOf({"0", "10", "Y"});
  struct Case {
    const char* path;
    const char* newPassword;
    const char* confirmation;
    const char* message;
  };
  const Case cases[] = {
      {"", "a", "b", "憑證檔路徑未指定"},
      {"/h/a.pfx", "a1", "b1", "新密碼與新密碼確認值不相同"},
      {"/h/a.pfx", "a123456789", "a123456789", ""},
      {"/h/a.pfx", "ab123456789", "ab123456789", "密碼長度超過限制\n"},
      // Unlike the save dialog, an empty password must also hold the classes.
      {"/h/a.pfx", "", "", "憑證檔密碼必需包含數字\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " | " + c.newPassword);
    ChangePfxPasswordDialog dialog(policy, c.path);
    dialog.currentPassword = "not looked at";
    dialog.newPassword = c.newPassword;
    dialog.confirmation = c.confirmation;
    platform::ScriptedUi ui;
    EXPECT_EQ(dialog.accept(ui), std::string(c.message).empty());
    EXPECT_EQ(ui.messageTexts(), std::string(c.message).empty()
                                     ? std::vector<std::string>{}
                                     : std::vector<std::string>{c.message});
  }
}

}  // namespace
}  // namespace valo
