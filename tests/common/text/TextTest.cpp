#include "common/text/Text.h"

#include <gtest/gtest.h>

namespace quillbox {
namespace {

TEST(TextTest, TextToBytesTakesTheLowByteOfEachUtf16CodeUnit) {
    struct Case {
        std::string utf8;
        std::string bytes;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xFC\xDF"
         "e"},                                             // Grüße as Latin-1
        {"\xE2\x82\xAC", "\xAC"},                          // U+20AC keeps only 0xAC
        {"\xF0\x9F\x98\x80", std::string("\x3D\x00", 2)},  // U+1F600: surrogates D83D DE00
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextToBytes(c.utf8), c.bytes) << c.utf8;
    }
}

TEST(TextTest, BytesRoundTripThroughText) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    std::string text = BytesToText(all);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(TextToBytes(text), all);
}

TEST(TextTest, InvalidUtf8IsReadAsLatin1) {
    EXPECT_EQ(Utf8OrLatin1("Gr\xFC\xDF"
                           "e"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_EQ(Utf8OrLatin1("Gr\xC3\xBC\xC3\x9F"
                           "e"),
              "Gr\xC3\xBC\xC3\x9F"
              "e");
    EXPECT_FALSE(IsValidUtf8("\xC0\x80"));      // overlong NUL
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // encoded surrogate
}

TEST(TextTest, OnlyNamesThatSurviveTheByteRuleCanTravel) {
    EXPECT_TRUE(NameCanTravel("Report 2017.txt"));
    EXPECT_TRUE(
        NameCanTravel("Gr\xC3\xBC\xC3\x9F"
                      "e"));
    EXPECT_FALSE(NameCanTravel("\xE2\x82\xAC.txt"));  // above U+00FF
    EXPECT_FALSE(NameCanTravel("bad\xFF"));           // not UTF-8
    EXPECT_FALSE(NameCanTravel("a\\b"));
    EXPECT_FALSE(NameCanTravel("tab\there"));
    EXPECT_FALSE(NameCanTravel("   "));  // read back as empty
    EXPECT_TRUE(NameCanTravel(" a "));
}

TEST(TextTest, LeadingNumberReadsLikeTheCLibrary) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  \t\n7x", 7},
        {"+5", 5},
        {"-12 days", -12},
        {"- 3", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(LeadingNumber(text), expected) << text;
    }
}

TEST(TextTest, PrintableForLogKeepsOneLine) {
    const std::pair<std::string, std::string> cases[] = {
        {"ann", "ann"},
        {"J\xc3\xbcrgen", "J\xc3\xbcrgen"},  // valid UTF-8 stays
        {"a\r\nb\tc\x7f", "a??b?c?"},        // control characters
        {"bad\xff", "bad?"},                 // an invalid byte
        {std::string(70, 'x'), std::string(64, 'x') + "..."},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PrintableForLog(text), expected) << text;
    }
}

TEST(TextTest, EscapedForLogLeavesNoControlCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"Docs\\a.txt", "Docs\\a.txt"},  // the backslash of paths stays
        {"J\xc3\xbcrgen \xe2\x82\xac", "J\xc3\xbcrgen \xe2\x82\xac"},  // printable UTF-8 stays
        {"x\r\n01.01.27 - Error: FORGED", "x\\r\\n01.01.27 - Error: FORGED"},
        {"\tGroups: staff", "\tGroups: staff"},  // the logs' own indent stays
        {std::string("nul\0end", 7), "nul\\x00end"},
        {"\x1b[31mred", "\\x1b[31mred"},  // a terminal escape
        {"del\x7f", "del\\x7f"},
        {"nel\xc2\x85"
         "csi\xc2\x9b",
         "nel\\x85csi\\x9b"},              // C1 as code points
        {"bad\xff\x85", "bad\\xff\\x85"},  // bytes that are no UTF-8
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},  // U+00A0 is printable
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(EscapedForLog(text), expected) << expected;
    }
}

}  // namespace
}  // namespace quillbox
