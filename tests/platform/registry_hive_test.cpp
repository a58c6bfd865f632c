/*
 * Tests the .reg text form of a registry hive. formatValueLine and parseValueLine turn one value
 * into an export line and back. RegistryHive holds a tree of Keys that create, setValue,
 * eraseValue and remove change; serialize writes the tree and parse reads it back under a given
 * root name. Most tests serialize, parse and compare, so a round trip that gives the same result
 * is the main rule checked. Names compare without ASCII case but keep their first spelling, and
 * parse keeps what it can read of damaged text.
 */
#include "platform/linux/registry_hive.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/linux/reg_file_syntax.h"

namespace valo::platform {
namespace {

// Shorthand that unwraps splitKeyPath's result; every caller passes a backslash path of the kind
// KeyPaths shows is accepted.
std::vector<std::string> path(std::string_view text) { return *splitKeyPath(text); }

// Keeps subKeys in their stored order, so tests can check both creation order and the spelling a
// child was created with.
std::vector<std::string> childNames(const RegistryHive::Key& key) {
  std::vector<std::string> names;
  for (const RegistryHive::Key& child : key.subKeys) names.push_back(child.name);
  return names;
}

// Each case is checked both ways: the formatter must give exactly this line, and parsing the line
// must give back the same name and value.
TEST(RegFileSyntax, ValueLinesHaveTheExportForm) {
  struct Case {
    std::string name;
    RegistryValue value;
    std::string line;
  };
  // Dword 42 is written as eight lowercase hex digits, 0000002a. "%A%" as hex(2) is UTF-16LE
  // (25,00 41,00 25,00) plus a 00,00 terminator. A String holding a newline cannot be quoted on
  // one line, so it falls back to hex(1) in the same layout.
  const Case cases[] = {
      {"Name", RegistryValue::String("C:\\a \"b\""), R"("Name"="C:\\a \"b\"")"},
      {"", RegistryValue::String("default"), R"(@="default")"},
      {"a\"b\\", RegistryValue::Dword(42), R"("a\"b\\"=dword:0000002a)"},
      {":Range", RegistryValue::Dword(0xffffffff), R"(":Range"=dword:ffffffff)"},
      {"bin", RegistryValue::Binary(std::string("\x01\xff\x00", 3)), R"("bin"=hex:01,ff,00)"},
      {"empty", RegistryValue::Binary(""), R"("empty"=hex:)"},
      {"x", RegistryValue::ExpandString("%A%"), R"("x"=hex(2):25,00,41,00,25,00,00,00)"},
      {"nl", RegistryValue::String("a\nb"), R"("nl"=hex(1):61,00,0a,00,62,00,00,00)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatValueLine(c.name, c.value), c.line);
    auto parsed = parseValueLine(c.line);
    ASSERT_TRUE(parsed.has_value()) << c.line;
    EXPECT_EQ(parsed->first, c.name);
    EXPECT_EQ(parsed->second, c.value) << c.line;
  }
}

// 300 bytes at three characters each ("xx,") come to about 900 characters. That must split into
// more than ten pieces of at most 80 characters, and every piece but the last ends in a
// continuation backslash.
TEST(RegFileSyntax, LongBinaryWrapsLikeAnExportAndReadsBack) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i));
  const std::string text = formatValueLine("Blob", RegistryValue::Binary(bytes));
  size_t start = 0;
  int lines = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    // end - start leaves out the newline but counts the trailing backslash, so the backslash falls
    // inside the 80-character limit.
    EXPECT_LE(end - start, 80u);
    if (end < text.size()) {
      EXPECT_EQ(text[end - 1], '\\');
    }
    start = end + 1;
    ++lines;
  }
  EXPECT_GT(lines, 10);

  RegistryHive hive("HKEY_CURRENT_USER");
  bool created = false;
  RegistryHive::setValue(hive.create(path("K"), created), "Blob", RegistryValue::Binary(bytes));
  RegistryHive back = RegistryHive::parse("HKEY_CURRENT_USER", hive.serialize());
  // The value was set as "Blob" but is looked up as "blob", so the lookup must ignore case after
  // the round trip too.
  EXPECT_EQ(*RegistryHive::findValue(*back.find(path("K")), "blob"), RegistryValue::Binary(bytes));
}

// Texts that are not valid UTF-8 or that hold NUL bytes must come back byte for byte as both
// String and ExpandString, whatever line form the writer picks for them.
TEST(RegFileSyntax, EveryTextSurvivesIncludingInvalidUtf8AndZeroBytes) {
  const std::string texts[] = {
      "",
      "用戶約定條款",
      "emoji \xF0\x9F\x98\x80 end",
      std::string("nul\0inside", 10),
      std::string("trailing nul\0", 13),
      "tab\there\r\n",
      "invalid \xff\xfe bytes \xc3",
      "encoded surrogate \xED\xA0\x80 overlong \xC0\xAF",
      "%USERPROFILE%\\Desktop",
  };
  for (const std::string& text : texts) {
    for (const RegistryValue& value :
         {RegistryValue::String(text), RegistryValue::ExpandString(text)}) {
      RegistryHive hive("HKEY_CURRENT_USER");
      bool created = false;
      RegistryHive::setValue(hive.create({"K"}, created), "v", value);
      const std::string file = hive.serialize();
      const RegistryHive parsed = RegistryHive::parse("HKEY_CURRENT_USER", file);
      const RegistryValue* back = RegistryHive::findValue(*parsed.find({"K"}), "v");
      ASSERT_NE(back, nullptr) << file;
      EXPECT_EQ(*back, value) << file;
    }
  }
}

// The parser also takes forms the formatter never writes. hex(4) is a little-endian DWORD, so
// 2a,00,00,00 reads as 42. hex(3) reads as binary with mixed-case digits. Spaces around '=' and
// after the value are allowed, and DWORD may be uppercase with a single digit.
TEST(RegFileSyntax, ReadsOtherExportForms) {
  EXPECT_EQ(parseValueLine("\"d\"=hex(4):2a,00,00,00")->second, RegistryValue::Dword(42));
  EXPECT_EQ(parseValueLine("\"b\"=hex(3):0a,0B")->second, RegistryValue::Binary("\x0a\x0b"));
  EXPECT_EQ(parseValueLine("\"s\" = \"x\"  ")->second, RegistryValue::String("x"));
  EXPECT_EQ(parseValueLine("\"n\"=DWORD:1")->second, RegistryValue::Dword(1));
  // Windows writes hex(2) text without the terminating zero sometimes.
  EXPECT_EQ(parseValueLine("\"e\"=hex(2):41,00")->second, RegistryValue::ExpandString("A"));
}

// Each line must be refused whole. dword:123456789 has nine digits, too many for 32 bits. hex:123
// has a three-digit byte. hex(2):41 has an odd byte count for UTF-16. hex(4):01,02 is too short
// for a DWORD. hex(7) and hex(b) are types the hive does not keep.
TEST(RegFileSyntax, DamagedLinesAreRejected) {
  const char* lines[] = {
      "\"unterminated=\"x\"",
      "\"n\"=\"unterminated",
      "\"n\"=\"x\" junk",
      "\"n\"=dword:123456789",
      "\"n\"=dword:",
      "\"n\"=dword:12g4",
      "\"n\"=hex:1,,2",
      "\"n\"=hex:123",
      "\"n\"=hex:zz",
      "\"n\"=hex(2):41",
      "\"n\"=hex(7):41,00,00,00",
      "\"n\"=hex(b):00,00,00,00,00,00,00,00",
      "\"n\"=hex(4):01,02",
      "\"n\"=hex(",
      "\"n\"=hex(2",
      "\"n\"=-",
      "\"n\"=",
      "\"n\"",
      "@",
      "name=\"x\"",
      "\"n\\",
      "",
  };
  for (const char* line : lines) EXPECT_FALSE(parseValueLine(line).has_value()) << line;
}

// The root section comes first, then each key is followed by its whole subtree before its next
// sibling. Siblings stay in creation order, so B comes before A. Software gets its own empty
// section because create made it as a parent. Each section ends with a blank line.
TEST(RegistryHive, SerializesSectionsDepthFirstInCreationOrder) {
  RegistryHive hive("HKEY_CURRENT_USER");
  bool created = false;
  hive.create(path("Software\\B"), created);
  RegistryHive::setValue(hive.create(path("Software\\A"), created), "v", RegistryValue::Dword(1));
  hive.create(path("Software\\B\\Inner"), created);
  RegistryHive::setValue(*hive.find({}), "", RegistryValue::String("root"));

  EXPECT_EQ(hive.serialize(),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER]\n"
            "@=\"root\"\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\B]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\B\\Inner]\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\A]\n"
            "\"v\"=dword:00000001\n"
            "\n");
  RegistryHive back = RegistryHive::parse("HKEY_CURRENT_USER", hive.serialize());
  EXPECT_EQ(back.serialize(), hive.serialize());
  // Looking up "software" in lower case still finds the key, and parse keeps the B, A order.
  EXPECT_EQ(childNames(*back.find(path("software"))), (std::vector<std::string>{"B", "A"}));
}

// A second create with other casing finds the existing key (created false). setValue returns false
// when the stored value is already equal, and returns true for a new value under any casing while
// keeping the first spelling "Value".
TEST(RegistryHive, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  RegistryHive hive("HKEY_CURRENT_USER");
  bool created = false;
  RegistryHive::Key& key = hive.create(path("Software\\NOSK"), created);
  EXPECT_TRUE(created);
  hive.create(path("SOFTWARE\\nosk"), created);
  EXPECT_FALSE(created);
  EXPECT_TRUE(RegistryHive::setValue(key, "Value", RegistryValue::Dword(1)));
  EXPECT_FALSE(RegistryHive::setValue(key, "VALUE", RegistryValue::Dword(1)));
  EXPECT_TRUE(RegistryHive::setValue(key, "vALUE", RegistryValue::String("s")));
  ASSERT_EQ(key.values.size(), 1u);
  EXPECT_EQ(key.values[0].first, "Value");
  EXPECT_EQ(childNames(*hive.find({})), std::vector<std::string>{"Software"});
  EXPECT_EQ(hive.find(path("software\\Nosk"))->name, "NOSK");
  // Only ASCII letters fold; other bytes must match exactly.
  EXPECT_FALSE(namesEqual("Ä", "ä"));
}

// Doubled and trailing backslashes give no empty names. A newline or NUL makes the path invalid,
// and 600 levels go past the depth splitKeyPath accepts.
TEST(RegistryHive, KeyPaths) {
  EXPECT_EQ(path("a\\\\b\\"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(path("").empty());
  EXPECT_FALSE(splitKeyPath("a\nb").has_value());
  EXPECT_FALSE(splitKeyPath(std::string("a\0b", 3)).has_value());
  std::string deep;
  for (int i = 0; i < 600; ++i) deep += "k\\";
  EXPECT_FALSE(splitKeyPath(deep).has_value());
}

// The root (empty path) cannot be removed and a missing key gives false. Removing a\b matches B
// without case and takes C with it.
TEST(RegistryHive, RemoveTakesTheWholeBranch) {
  RegistryHive hive("HKEY_LOCAL_MACHINE");
  bool created = false;
  hive.create(path("A\\B\\C"), created);
  hive.create(path("A\\D"), created);
  EXPECT_FALSE(hive.remove({}));
  EXPECT_FALSE(hive.remove(path("A\\X")));
  EXPECT_TRUE(hive.remove(path("a\\b")));
  EXPECT_EQ(hive.find(path("A\\B\\C")), nullptr);
  EXPECT_EQ(childNames(*hive.find(path("A"))), std::vector<std::string>{"D"});
}

TEST(RegistryHive, ErasingFromTheMiddleKeepsEveryOtherEntryFindable) {
  RegistryHive hive("HKEY_CURRENT_USER");
  bool created = false;
  RegistryHive::Key& key = hive.create(path("K"), created);
  for (const char* name : {"a", "b", "c", "d"}) {
    RegistryHive::setValue(key, name, RegistryValue::String(name));
    hive.create(path(std::string("K\\") + name), created);
  }
  // "B" matches "b" without case, so the first erase succeeds and the second finds nothing.
  EXPECT_TRUE(RegistryHive::eraseValue(key, "B"));
  EXPECT_FALSE(RegistryHive::eraseValue(key, "b"));
  EXPECT_TRUE(hive.remove(path("K\\b")));
  // After erasing from the middle of both the values and the subkeys, every remaining entry must
  // still be found by name, with its original spelling.
  RegistryHive::Key& same = *hive.find(path("K"));
  for (const char* name : {"a", "c", "d"}) {
    ASSERT_NE(RegistryHive::findValue(same, name), nullptr) << name;
    EXPECT_EQ(RegistryHive::findValue(same, name)->text, name);
    ASSERT_NE(hive.find(path(std::string("k\\") + name)), nullptr) << name;
    EXPECT_EQ(hive.find(path(std::string("k\\") + name))->name, name);
  }
  EXPECT_EQ(RegistryHive::findValue(same, "b"), nullptr);
  // A value set again after the erase goes to the end, as a new one.
  EXPECT_TRUE(RegistryHive::setValue(same, "b", RegistryValue::Dword(2)));
  EXPECT_EQ(same.values.back().first, "b");
  EXPECT_EQ(childNames(same), (std::vector<std::string>{"a", "c", "d"}));
}

// The text mixes a BOM, CRLF endings, a value before any section, bad lines, a hex continuation,
// foreign and deletion sections, broken headers, a repeated section in other case, and a
// continuation cut off at end of file.
TEST(RegistryHive, DamagedFileKeepsWhatItCanRead) {
  const std::string text =
      "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
      "\"before any section\"=dword:00000001\n"
      "[HKEY_CURRENT_USER\\Good]\r\n"
      "\"a\"=\"1\"\n"
      "garbage line\n"
      "\"b\"=dword:zz\n"
      "\"c\"=hex:01,\\\n"
      "  02\n"
      "; a comment\n"
      "[HKEY_LOCAL_MACHINE\\Other]\n"
      "\"x\"=\"not ours\"\n"
      "[-HKEY_CURRENT_USER\\Deleted]\n"
      "\"y\"=\"in a deletion\"\n"
      "[HKEY_CURRENT_USER\\Broken\n"
      "\"z\"=\"after a broken header\"\n"
      "[HKEY_CURRENT_USER_X\\Near]\n"
      "[]\n"
      "[\n"
      "\"w\"=hex:01,\\\n"
      "[HKEY_CURRENT_USER\\Good\\Child]\n"
      "\"a\"=\"first\"\n"
      "\"A\"=\"second\"\n"
      "[hkey_current_user\\good]\n"
      "\"d\"=dword:00000004\n"
      "\"A\"=\"later\"\n"
      "\"tail\"=hex:01,\\";
  RegistryHive hive = RegistryHive::parse("HKEY_CURRENT_USER", text);
  const RegistryHive::Key* good = hive.find(path("Good"));
  ASSERT_NE(good, nullptr);
  // Only a, c and d are kept: "b" has a bad dword and garbage lines are skipped. The repeated
  // section in other case adds d. Its "A" replaces a's value, but the first spelling and position
  // stay.
  ASSERT_EQ(good->values.size(), 3u);
  EXPECT_EQ(good->values[0].first, "a");
  EXPECT_EQ(good->values[0].second, RegistryValue::String("later"));
  EXPECT_EQ(*RegistryHive::findValue(*good, "c"), RegistryValue::Binary("\x01\x02"));
  EXPECT_EQ(*RegistryHive::findValue(*good, "d"), RegistryValue::Dword(4));
  // The continued line swallowed the next header, so "Child" is lost and its values
  // landed nowhere.
  EXPECT_EQ(childNames(*hive.find({})), std::vector<std::string>{"Good"});
  // The value written before any section header is not attached to the root.
  EXPECT_TRUE(hive.find({})->values.empty());
}

// Lines of a key that it cannot read are kept as keptLines and written back in place, along with
// the header comment and sections under other roots. CRLF is written as LF. The new NOSK section
// goes after the Keys subtree and before the carried-over foreign text.
TEST(RegistryHive, LinesItCannotReadAreWrittenBackAsTheyWere) {
  // One bad hex digit in a key record's public key, a value type this registry does not
  // keep (REG_QWORD), a comment, and sections it does not keep: a write of ours carries
  // every one of them over, byte for byte.
  const std::string damagedKey =
      "\"PublicKey\"=hex:06,02,00,00,00,a4,00,00,52,53,41,31,0g,\\\n"
      "  08,00,00";
  const std::string qword = "\"Counter\"=hex(b):01,00,00,00,00,00,00,00";
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n"
      "; written by hand\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\Software\\Keys\\{A1}]\r\n"
      "\"Container\"=\"A1\"\r\n" +
      damagedKey + "\r\n" + qword +
      "\r\n"
      "\"Flags\"=dword:00000001\r\n"
      "\r\n"
      "[HKEY_LOCAL_MACHINE\\Elsewhere]\r\n"
      "\"x\"=\"not ours\"\r\n"
      "[HKEY_CURRENT_USER\\Unclosed\r\n"
      "\"y\"=\"after it\"\r\n";
  RegistryHive hive = RegistryHive::parse("HKEY_CURRENT_USER", text);
  RegistryHive::Key* key = hive.find(path("Software\\Keys\\{A1}"));
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(RegistryHive::findValue(*key, "PublicKey"), nullptr);
  EXPECT_EQ(RegistryHive::findValue(*key, "Counter"), nullptr);
  EXPECT_EQ(*RegistryHive::findValue(*key, "Flags"), RegistryValue::Dword(1));

  // A gateway setting written elsewhere in the hive.
  bool created = false;
  RegistryHive::setValue(hive.create(path("Software\\NOSK"), created), "Setting",
                         RegistryValue::String("on"));
  const std::string expected =
      "Windows Registry Editor Version 5.00\n"
      "; written by hand\n"
      "\n"
      "[HKEY_CURRENT_USER\\Software]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Keys]\n\n"
      "[HKEY_CURRENT_USER\\Software\\Keys\\{A1}]\n"
      "\"Container\"=\"A1\"\n" +
      damagedKey + "\n" + qword +
      "\n"
      "\"Flags\"=dword:00000001\n\n"
      "[HKEY_CURRENT_USER\\Software\\NOSK]\n"
      "\"Setting\"=\"on\"\n\n"
      "[HKEY_LOCAL_MACHINE\\Elsewhere]\n"
      "\"x\"=\"not ours\"\n"
      "[HKEY_CURRENT_USER\\Unclosed\n"
      "\"y\"=\"after it\"\n\n";
  EXPECT_EQ(hive.serialize(), expected);
  // And again: what was kept is kept as it is, not moved or doubled.
  EXPECT_EQ(RegistryHive::parse("HKEY_CURRENT_USER", expected).serialize(), expected);

  // Only the program writing a value of that name replaces the line it could not read.
  key = hive.find(path("Software\\Keys\\{A1}"));
  // Setting a value with a case-insensitive name match drops the kept line. Erasing "COUNTER"
  // returns true because it removes the kept hex(b) line even though no readable value existed.
  EXPECT_TRUE(RegistryHive::setValue(*key, "publickey", RegistryValue::Binary("\x06")));
  EXPECT_TRUE(RegistryHive::eraseValue(*key, "COUNTER"));
  EXPECT_TRUE(key->keptLines.empty());
  EXPECT_EQ(hive.serialize().find("0g"), std::string::npos);
  EXPECT_EQ(hive.serialize().find("hex(b)"), std::string::npos);
}

TEST(RegistryHive, RandomDamageNeverBreaksTheParser) {
  RegistryHive hive("HKEY_CURRENT_USER");
  bool created = false;
  RegistryHive::Key& key = hive.create(path("Software\\NOSK\\VALO"), created);
  RegistryHive::setValue(key, "s", RegistryValue::String("text \"quoted\" \\ back"));
  RegistryHive::setValue(key, "e", RegistryValue::ExpandString("%USERPROFILE%\\桌面"));
  RegistryHive::setValue(key, "d", RegistryValue::Dword(7));
  RegistryHive::setValue(key, "b", RegistryValue::Binary(std::string(200, '\x5a')));
  const std::string good = hive.serialize();

  // The fixed seed makes the 2000 rounds the same on every run. Each round overwrites a byte,
  // erases up to 8 bytes, or inserts one .reg syntax character.
  std::mt19937 random(20240102);
  for (int round = 0; round < 2000; ++round) {
    std::string damaged = good;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < edits; ++i) {
      const size_t at = random() % damaged.size();
      switch (random() % 3) {
        case 0:
          damaged[at] = static_cast<char>(random() % 256);
          break;
        case 1:
          damaged.erase(at, 1 + random() % 8);
          break;
        default:
          damaged.insert(at, 1, "\\\"[]=\n,:@"[random() % 9]);
          break;
      }
      // Refilling an emptied string keeps random() % damaged.size() from dividing by zero on the
      // next edit.
      if (damaged.empty()) damaged = "[";
    }
    RegistryHive parsed = RegistryHive::parse("HKEY_CURRENT_USER", damaged);
    // What was read must write and read back the same.
    const std::string again = parsed.serialize();
    // The damaged text need not read back as the original; only the output of parse must be a
    // fixed point of serialize and parse.
    EXPECT_EQ(RegistryHive::parse("HKEY_CURRENT_USER", again).serialize(), again);
  }
}

}  // namespace
}  // namespace valo::platform
