#include "common/crypto/FingerprintText.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

const std::string kDigits = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

TEST(FingerprintTextTest, ReadsTheWrittenFormsAndRefusesTheRest) {
    const std::string display = FingerprintDisplay(kDigits);
    EXPECT_EQ(display.size(), 95u);
    EXPECT_EQ(display.substr(0, 9), "00:11:22:");
    std::string upper = display;
    for (char& c : upper) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    struct Case {
        std::string text;
        bool reads;
    } cases[] = {
        {kDigits, true},
        {display, true},
        {upper, true},
        {kDigits.substr(2), false},  // too short
        {kDigits + "00", false},     // too long
        {"g" + kDigits.substr(1), false},
        {"", false},
    };
    for (const Case& c : cases) {
        const auto digits = FingerprintDigits(c.text);
        EXPECT_EQ(digits.has_value(), c.reads) << c.text;
        if (c.reads) {
            EXPECT_EQ(*digits, kDigits) << c.text;
        }
    }
    EXPECT_TRUE(SameFingerprint(display, upper));
    EXPECT_FALSE(SameFingerprint(display, "00:11"));
    EXPECT_FALSE(SameFingerprint("", ""));
}

}  // namespace
}  // namespace quillbox
