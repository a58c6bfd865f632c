// The window's offer of the daily reminder: made once, after a successful application or
// renewal only, the answer remembered, and on OK the reminder turned on through valo-cli.

#include "app/reminder_offer.h"

#include <gtest/gtest.h>

#include "support/test_platform.h"

namespace valo {
namespace {

using platform::MessageResult;

// Only crtNewCert or replaceCert qualify, the method name matched without regard to case. The
// errCode must be exactly '0', so '01' and 53401 do not count.
TEST(ReminderOfferTest, OnlyASuccessfulApplicationOrRenewalLeadsToTheOffer) {
  const struct {
    const char* method;
    const char* reply;
    bool offer;
  } cases[] = {
      {"crtNewCert", "{'errCode':'0','errMsg':''}", true},
      {"replaceCert", "{'errCode':'0','errMsg':''}", true},
      {"REPLACECERT", "{'errCode':'0','errMsg':''}", true},
      {"crtNewCert", "{'errCode':'53401','errMsg':'x'}", false},
      {"replaceCert", "{'errCode':'01','errMsg':''}", false},
      {"dlCert", "{'errCode':'0','errMsg':''}", false},
      {"impUserCert", "{'errCode':'0','errMsg':''}", false},
      {"noSuchMethod", "{'errCode':'0','errMsg':''}", false},
  };
  // Each failure message names the method and reply that gave the wrong verdict.
  for (const auto& c : cases) {
    EXPECT_EQ(isSuccessfulIssue(c.method, c.reply), c.offer) << c.method << " " << c.reply;
  }
}

TEST(ReminderOfferTest, AcceptedOnceTurnsTheReminderOnAndIsNotAskedAgain) {
  test::TestPlatform platform;
  // The executable path points nowhere, yet the run below still names valo-cli bare.
  platform.shell.setExecutablePath("/nonexistent/bin/valo");
  platform.shell.setFirstLine("valo-cli", "The daily reminder is on.");
  EXPECT_TRUE(reminderOfferPending(platform.registry));
  // Two answers are queued: one for the offer, one for the message that confirms the outcome.
  platform.ui.queueMessageBoxAnswer(MessageResult::kOk);
  platform.ui.queueMessageBoxAnswer(MessageResult::kOk);
  offerReminderOnce(platform.ui, platform.registry, platform.shell);

  ASSERT_EQ(platform.ui.messageBoxes().size(), 2u);
  // rfind at position 0 checks that the offer text begins with the question.
  EXPECT_EQ(platform.ui.messageBoxes()[0].text.rfind(kReminderOfferQuestion, 0), 0u);
  EXPECT_EQ(platform.ui.messageBoxes()[0].buttons, platform::MessageButtons::kOkCancel);
  EXPECT_EQ(platform.ui.messageBoxes()[1].text, kReminderEnabledText);
  ASSERT_EQ(platform.shell.runs().size(), 1u);
  EXPECT_EQ(platform.shell.runs()[0].executable, "valo-cli");
  EXPECT_EQ(platform.shell.runs()[0].arguments, (std::vector<std::string>{"reminder", "enable"}));

  // Once answered the offer is no longer pending, and a second call shows nothing.
  EXPECT_FALSE(reminderOfferPending(platform.registry));
  offerReminderOnce(platform.ui, platform.registry, platform.shell);
  EXPECT_EQ(platform.ui.messageBoxes().size(), 2u) << "asked again";
}

TEST(ReminderOfferTest, DeclinedIsRememberedAndAFailedEnableIsSaid) {
  {
    test::TestPlatform platform;
    platform.ui.queueMessageBoxAnswer(MessageResult::kCancel);
    offerReminderOnce(platform.ui, platform.registry, platform.shell);
    EXPECT_TRUE(platform.shell.runs().empty());
    EXPECT_FALSE(reminderOfferPending(platform.registry));
    // The answer survives the program: a new registry object over the same files.
    platform::FileRegistry reopened(platform.environment.stateRoot() + "/registry", "Desktop");
    EXPECT_FALSE(reminderOfferPending(reopened));
  }
  {
    test::TestPlatform platform;
    // No first line counts as a failed enable. The second message then says it was not enabled,
    // and the offer is still marked as answered.
    platform.shell.setFirstLine("valo-cli", std::nullopt);  // no user manager: it failed
    platform.ui.queueMessageBoxAnswer(MessageResult::kOk);
    platform.ui.queueMessageBoxAnswer(MessageResult::kOk);
    offerReminderOnce(platform.ui, platform.registry, platform.shell);
    ASSERT_EQ(platform.ui.messageBoxes().size(), 2u);
    EXPECT_EQ(platform.ui.messageBoxes()[1].text, kReminderNotEnabledText);
    EXPECT_FALSE(reminderOfferPending(platform.registry));
  }
}

}  // namespace
}  // namespace valo
