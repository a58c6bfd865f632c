// The page's parts that read or write text: the certInfo block, the encoding the template
// declares, the names of earlier pages.
#include "deploy/deployment_page.h"

#include <gtest/gtest.h>

#include <string>

namespace valo {
namespace {

// Angle brackets become \x3C and \x3E, and the slash in "</" becomes "\/". Each key and value is
// written as a quoted pair followed by a comma and a newline, and the package goes under
// "b64P12Cert".
TEST(DeploymentPageTest, TheBlockEscapesEveryAngleBracket) {
  DeploymentResult result;
  result.certInfo["cn"] = "<!--<script>";
  result.certInfo["issuer"] = "a</script>b";
  result.package = "QUJD";
  const std::string block = buildCertInfoBlock(result);
  EXPECT_EQ(block.find('<'), std::string::npos) << block;
  EXPECT_EQ(block.find('>'), std::string::npos) << block;
  EXPECT_NE(block.find("\"cn\":\"\\x3C!--\\x3Cscript\\x3E\",\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\"issuer\":\"a\\x3C\\/script\\x3Eb\",\n"), std::string::npos) << block;
  EXPECT_NE(block.find("\"b64P12Cert\":\"QUJD\",\n"), std::string::npos) << block;
}

// Matching ignores case, allows blanks, tabs and quotes around "=" and before the value, and
// accepts "UTF8" without the hyphen. A closed empty quote, a missing "=", "utf-16" and a bare
// "utf" all fail.
TEST(DeploymentPageTest, Utf8Declarations) {
  const struct {
    std::string text;
    bool utf8;
  } cases[] = {
      {"<meta charset=\"utf-8\">", true},
      {"<meta http-equiv=Content-Type content='text/html; CHARSET = UTF8'>", true},
      {"charset=' \tutf-8", true},
      {"charset=\"\"utf-8", false},
      {"charset=big5", false},
      {"charset utf-8", false},
      {"charset=utf-16", false},
      {"charset=utf", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(declaresUtf8(c.text), c.utf8) << c.text;
  // A template of megabytes of blanks where the expression's backtracking went deepest.
  const std::string blanks(3 << 20, ' ');
  EXPECT_FALSE(declaresUtf8("charset" + blanks));
  EXPECT_TRUE(declaresUtf8("charset" + blanks + "=" + blanks + "'" + blanks + "utf-8"));
  std::string repeated;
  while (repeated.size() < (3u << 20)) repeated += "charset= ";
  EXPECT_FALSE(declaresUtf8(repeated));
}

// Only "NOSKDepCert." followed by one or more digits and then exactly ".htm" is accepted, and the
// match is case-sensitive with nothing before or after.
TEST(DeploymentPageTest, PageNames) {
  EXPECT_TRUE(isDeploymentPageName("NOSKDepCert.20240102110405678.htm"));
  EXPECT_TRUE(isDeploymentPageName("NOSKDepCert.1.htm"));
  for (const char* name :
       {"NOSKDepCert..htm", "NOSKDepCert.old.htm", "NOSKDepCert.1.html", "nOSKDepCert.1.htm",
        "NOSKDepCert.1.htm~", "x.NOSKDepCert.1.htm", "NOSKDepCert.-1.htm", ".", ".."}) {
    EXPECT_FALSE(isDeploymentPageName(name)) << name;
  }
}

}  // namespace
}  // namespace valo
