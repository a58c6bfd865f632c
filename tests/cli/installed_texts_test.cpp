// The texts installed beside valo-cli, its bash completion and its manual page, name what
// the program accepts: the bridge's methods and the options of its usage text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>

#include "app/cli/command_line.h"
#include "app/script_bridge.h"
#include "support/test_util.h"

namespace valo::cli {
namespace {

std::string sourcePath(const std::string& relative) {
  const char* source = std::getenv("VALO_TEST_SOURCE_DIR");
  return std::string(source ? source : ".") + "/" + relative;
}

// The words bash completion offers when the last of `words` is being typed.
std::set<std::string> completions(const std::vector<std::string>& words) {
  std::string command =
      "bash -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _valo_cli; "
      "printf \"%s\\n\" \"${COMPREPLY[@]}\"' '" +
      sourcePath("packaging/bash-completion/valo-cli") + "'";
  for (const std::string& word : words) command += " '" + word + "'";
  std::set<std::string> offered;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return offered;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string word(line);
    if (!word.empty() && word.back() == '\n') word.pop_back();
    if (!word.empty()) offered.insert(word);
  }
  pclose(pipe);
  return offered;
}

// The lines of `text` that match `pattern`, as its first group.
std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> found;
  std::istringstream lines(text);
  std::smatch match;
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_match(line, match, pattern)) found.push_back(match[1]);
  }
  return found;
}

std::vector<std::string> usageOptions() {
  static const std::regex option(R"(  (--[a-z][a-z-]*) .*)");
  return matches(usageText(), option);
}

TEST(InstalledTextsTest, CompletionOffersTheCommandsOptionsAndEveryBridgeMethod) {
  std::set<std::string> methods;
  for (const BridgeMethod& method : bridgeMethods()) methods.insert(method.name);
  EXPECT_EQ(completions({"valo-cli", "call", ""}), methods);
  EXPECT_EQ(completions({"valo-cli", "--yes", "call", "--no", "qry"}),
            (std::set<std::string>{"qrySvrCertInfo", "qryClntCertInfo", "qryIECertInfo"}));

  const std::vector<std::string> options = usageOptions();
  ASSERT_FALSE(options.empty());
  EXPECT_EQ(completions({"valo-cli", "-"}), std::set<std::string>(options.begin(), options.end()));
  std::set<std::string> commands = {"call", "run", "check", "reminder"};
  for (const SubCommandInfo& sub : subCommands()) commands.insert(sub.name);
  EXPECT_EQ(completions({"valo-cli", ""}), commands);
  // A method's arguments are the user's to type.
  EXPECT_EQ(completions({"valo-cli", "call", "doLogin", ""}), std::set<std::string>{});
}

// Each sub-command completes the options its --help lists and no other; after an option
// that takes a file, file names.
TEST(InstalledTextsTest, CompletionOffersEachSubCommandItsOwnOptionsAndFiles) {
  const std::vector<std::string> common = usageOptions();
  for (const SubCommandInfo& sub : subCommands()) {
    std::set<std::string> expected(common.begin(), common.end());
    for (const std::string& option : subCommandOptionNames(sub.command)) {
      expected.insert(option);
      EXPECT_NE(subCommandHelp(sub.command).find("  " + option), std::string::npos) << option;
    }
    EXPECT_EQ(completions({"valo-cli", sub.name, "--id", "A123456789", "-"}), expected) << sub.name;
  }
  const std::string folder = sourcePath("packaging/bash-completion");
  EXPECT_EQ(completions({"valo-cli", "renew", "--new-pfx-path", folder + "/valo-c"}),
            std::set<std::string>{folder + "/valo-cli"});
  EXPECT_EQ(completions({"valo-cli", "apply", "--otp-command", "e"}), std::set<std::string>{});
}

TEST(InstalledTextsTest, ManualPageListsEveryMethodWithItsArgumentsAndEveryOption) {
  std::string page = test::readTextFile(sourcePath("packaging/man/valo-cli.1"));
  ASSERT_FALSE(page.empty());
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");

  // The method lines of the usage text and of the page's METHODS section, in order.
  static const std::regex usageMethod(R"(  ([a-zA-Z]+( [A-Z-]+)*))");
  static const std::regex pageMethod(R"(([a-zA-Z]+( [A-Z-]+)*))");
  const size_t begin = page.find(".SH METHODS");
  ASSERT_NE(begin, std::string::npos);
  const size_t listBegin = page.find(".RS\n", begin);
  const size_t listEnd = page.find(".RE\n", listBegin);
  ASSERT_NE(listEnd, std::string::npos);
  const std::vector<std::string> listed =
      matches(page.substr(listBegin, listEnd - listBegin), pageMethod);
  EXPECT_EQ(listed, matches(usageText(), usageMethod));
  EXPECT_EQ(listed.size(), bridgeMethods().size());

  const size_t options = page.find(".SH OPTIONS");
  ASSERT_NE(options, std::string::npos);
  const std::string optionSection = page.substr(options, page.find(".SH", options + 1) - options);
  // Each option is the subject of an item: ".B --yes", ".BR -h \", \" --help".
  static const std::regex item(R"(\.B(?:R .*)? (--[a-z][a-z-]*)(?: .*)?)");
  const std::vector<std::string> items = matches(optionSection, item);
  for (const std::string& option : usageOptions()) {
    EXPECT_NE(std::find(items.begin(), items.end(), option), items.end()) << option;
  }
}

}  // namespace
}  // namespace valo::cli
