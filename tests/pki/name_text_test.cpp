// The plain readers of "KEY=value" texts give what the regular expressions they replace
// gave, on every short text of an alphabet that exercises their corners; and they stay
// linear on texts of megabytes, where the backtracking matcher ran out of stack.
#include "pki/name_text.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>

namespace valo {
namespace {

// The expressions the readers document, run by std::regex (on short texts only).
std::optional<std::string> regexKeyValue(const std::string& text, const std::string& key) {
  const std::regex pattern(R"re(^.*\s*)re" + key +
                           R"re(\s*=\s*"?([^=]*)"?(\s*,\s*([a-zA-Z0-9_]+)\s*=\s*.*)*$)re");
  std::smatch match;
  if (!std::regex_match(text, match, pattern)) return std::nullopt;
  return match[1].str();
}

std::string regexFirstElement(const std::string& text, const std::string& key) {
  const std::regex pattern(R"((\s*[a-zA-Z]+\s*=\s*[^,]+\s*,\s*)*(\s*)" + key +
                           R"(\s*=\s*([^,]+))(\s*,\s*[a-zA-Z]+\s*=\s*[^,]+)*)");
  return std::regex_replace(text, pattern, "$3", std::regex_constants::format_first_only);
}

std::string regexAssignments(const std::string& text, const std::string& key, bool afterComma,
                             const std::string& replacement) {
  const std::regex pattern(std::string(afterComma ? R"(\s*,\s*)" : R"(\s*)") + key + R"(\s*=\s*)");
  return std::regex_replace(text, pattern, replacement);
}

// Short texts over the characters the expressions care about.
class ShortTexts {
 public:
  std::string next() {
    static constexpr char kAlphabet[] = "CNOUS_=,\" \t\na1";
    std::uniform_int_distribution<size_t> length(0, 22);
    std::uniform_int_distribution<size_t> pick(0, sizeof kAlphabet - 2);
    std::string text(length(random_), ' ');
    for (char& c : text) c = kAlphabet[pick(random_)];
    return text;
  }

 private:
  std::mt19937 random_{20240611};
};

constexpr int kRounds = 4000;

TEST(NameTextTest, KeyValueAgreesWithItsExpression) {
  ShortTexts texts;
  for (int i = 0; i < kRounds; ++i) {
    const std::string text = texts.next();
    for (const char* key : {"CN", "O", "S_SN"}) {
      ASSERT_EQ(lastKeyValue(text, key), regexKeyValue(text, key)) << key << " in [" << text << "]";
    }
  }
}

TEST(NameTextTest, FirstElementAgreesWithItsExpression) {
  ShortTexts texts;
  for (int i = 0; i < kRounds; ++i) {
    const std::string text = texts.next();
    for (const char* key : {"OU", "O", "S"}) {
      ASSERT_EQ(replaceFirstElement(text, key), regexFirstElement(text, key))
          << key << " in [" << text << "]";
    }
  }
}

TEST(NameTextTest, AssignmentsAgreeWithTheirExpression) {
  ShortTexts texts;
  for (int i = 0; i < kRounds; ++i) {
    const std::string text = texts.next();
    for (bool afterComma : {false, true}) {
      for (const char* key : {"CN", "O", "O_C"}) {
        ASSERT_EQ(replaceKeyAssignments(text, key, afterComma, "<x>"),
                  regexAssignments(text, key, afterComma, "<x>"))
            << key << (afterComma ? " after a comma" : "") << " in [" << text << "]";
      }
    }
  }
}

TEST(NameTextTest, WellFormedNames) {
  EXPECT_EQ(lastKeyValue("CN=a, b, OU=x", "CN"), "a, b");
  EXPECT_EQ(lastKeyValue("CN=First, CN=\"Second\"", "CN"), "Second\"");
  EXPECT_EQ(lastKeyValue("S_CN=x", "S_C"), std::nullopt);
  EXPECT_EQ(replaceFirstElement("CN=Test CA, OU=Unit, O=Org, C=TW", "OU"), "Unit");
  EXPECT_EQ(replaceFirstElement("CN=Test CA, OU=Unit, O=Org, C=TW", "O"), "Org");
  EXPECT_EQ(replaceFirstElement("CN=Test CA", "O"), "CN=Test CA");
  EXPECT_EQ(replaceKeyAssignments("CN = Test CA , O= Org", "CN", false, "O_CN="),
            "O_CN=Test CA , O= Org");
  EXPECT_EQ(trimBlanksAndQuotes(" \"\t x \" \n"), "x");
}

// Texts of a few megabytes, of the shapes that sent the backtracking matcher deepest.
TEST(NameTextTest, MegabyteTextsAreReadInLinearTime) {
  const size_t kSize = 2 << 20;
  const std::string longValue(kSize, 'x');
  const std::string blanks(kSize, ' ');
  const std::string name = "CN=" + longValue + ", OU=Unit, O=Org, C=TW";
  EXPECT_EQ(lastKeyValue(name, "CN"), longValue);
  EXPECT_EQ(lastKeyValue(name, "C"), "TW");
  EXPECT_EQ(replaceFirstElement(name, "OU"), "Unit");
  EXPECT_EQ(replaceKeyAssignments(name, "CN", false, "O_CN="), "O_CN=" + name.substr(3));

  std::string manyElements;
  for (size_t i = 0; manyElements.size() < kSize; ++i)
    manyElements += "OU=u" + std::to_string(i) + ", ";
  EXPECT_TRUE(lastKeyValue(manyElements + "CN=x", "OU").has_value());
  EXPECT_EQ(replaceFirstElement(manyElements + "O=last", "O"), "last");

  const std::string spaced = "CN" + blanks + "=" + blanks + "x" + blanks + "," + blanks + "O";
  EXPECT_EQ(lastKeyValue(spaced, "CN"), "x" + blanks + "," + blanks + "O");
  EXPECT_EQ(replaceKeyAssignments(spaced, "O", true, ",O="), spaced);
  const std::string commas(kSize, ',');
  EXPECT_EQ(replaceFirstElement(commas, "O"), commas);
  EXPECT_EQ(lastKeyValue(commas + "CN=" + commas, "CN"), commas);
}

}  // namespace
}  // namespace valo
