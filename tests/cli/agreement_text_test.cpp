// The agreement's terms as the terminal shows them before its question.
#include "app/cli/agreement_text.h"

#include <gtest/gtest.h>

namespace valo::cli {
namespace {

TEST(AgreementTextTest, TheWindowsPageBecomesOneLinePerTerm) {
  const std::string text = agreementText();
  EXPECT_EQ(text.rfind("申請或更新憑證前，請詳細閱讀下列用戶約定條款。", 0), 0u) << text;
  EXPECT_NE(text.find("\n一、 本憑證係供您本人"), std::string::npos) << text;
  EXPECT_NE(text.find("憑證實務作業基準 <https://ca.valo-securities.example/cps/>辦理。\n七、 "),
            std::string::npos)
      << text;
  // The question is asked apart; nothing of the markup or the script shows.
  EXPECT_EQ(text.find("我同意"), std::string::npos) << text;
  for (const char* markup : {"<td", "<span", "class=", "onclick", "&"}) {
    EXPECT_EQ(text.find(markup), std::string::npos) << markup;
  }
}

TEST(AgreementTextTest, ReadsOnlyTheTermsAndDecodesEntities) {
  EXPECT_EQ(agreementTextFromPage(
                "<p>before</p><div class=\"terms\"><p>A &amp; B &lt;x&gt;</p>"
                "<div>inner<br>next</div><table><tr><td>1.</td><td>one\n two</td></tr></table>"
                "</div><p>after</p>"),
            "A & B <x>\ninner\nnext\n1. one  two\n");
  EXPECT_EQ(agreementTextFromPage("<p>no terms</p>"), "");
}

}  // namespace
}  // namespace valo::cli
