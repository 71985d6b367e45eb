#include "protocol/NameRule.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox::protocol {
namespace {

struct NameCase {
    const char* what;
    std::string name;
    bool oldWire;
    bool utf8;
};

TEST(NameRuleTest, WhichNamesEachRuleCarries) {
    const NameCase cases[] = {
        {"ASCII", "report.txt", true, true},
        {"Latin-1", "caf\xC3\xA9.txt", true, true},
        {"euro sign", "\xE2\x82\xAC.txt", false, true},
        {"CJK", "\xE6\x8A\xA5\xE5\x91\x8A.docx", false, true},
        {"emoji", "\xF0\x9F\x8E\x89", false, true},
        {"combining accent", "e\xCC\x81", false, true},
        {"Windows-refused", "CON", true, true},
        {"trailing dot", "a.", true, true},
        {"colon", "a:b", true, true},
        {"not UTF-8", "bad\xFF", false, false},
        {"overlong UTF-8", "\xC0\xAF", false, false},
        {"backslash", "a\\b", false, false},
        {"control character", "a\x01", false, false},
        {"C1 control", "a\xC2\x85", false, false},
        {"non-character", "a\xEF\xBF\xBE", false, false},
        {"only spaces", "   ", false, false},
        {"empty", "", false, false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(NameTravels(c.name, NameRule::OldWire), c.oldWire) << c.what;
        EXPECT_EQ(NameTravels(c.name, NameRule::Utf8), c.utf8) << c.what;
    }
}

TEST(NameRuleTest, OnlyTheOldWireLimitsHowLongAPathMayBe) {
    // 18 bytes of lengths, time and size, then folder and file within 240 bytes.
    const std::string fits(240 - 18 - 10, 'f');
    EXPECT_TRUE(PathTravels("RootFolder", fits, NameRule::OldWire));
    EXPECT_FALSE(PathTravels("RootFolder", fits + "x", NameRule::OldWire));
    EXPECT_TRUE(PathTravels("RootFolder", std::string(255, 'f'), NameRule::Utf8));
    // The old wire counts a character as one byte: 212 two-byte characters still fit.
    std::string twoByte;
    for (int i = 0; i < 212; ++i) {
        twoByte += "\xC3\xA9";
    }
    EXPECT_TRUE(PathTravels("RootFolder", twoByte, NameRule::OldWire));

    const std::string deep = std::string(200, 'd') + "\\" + std::string(200, 'e');
    EXPECT_FALSE(FolderTravels(deep, NameRule::OldWire));
    EXPECT_TRUE(PathTravels(deep, "x", NameRule::Utf8));
    EXPECT_FALSE(FolderTravels("a\\\xE6\x96\x87", NameRule::OldWire));
    EXPECT_TRUE(FolderTravels("a\\\xE6\x96\x87", NameRule::Utf8));
    EXPECT_FALSE(FolderTravels("a\\\\b", NameRule::Utf8));  // an empty part
    EXPECT_EQ(Narrower(NameRule::Utf8, NameRule::OldWire), NameRule::OldWire);
}

}  // namespace
}  // namespace quillbox::protocol
