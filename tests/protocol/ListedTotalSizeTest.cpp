// The project's total size read from the end of a scan result: the bound of the cycle's
// downloads. Only a TotalSize of decimal digits counts; anything else names no bound.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "protocol/ListedTotalSize.h"
#include "support/TempDir.h"

namespace quillbox::protocol {
namespace {

TEST(ListedTotalSizeTest, ReadsTheLastTotalSizeOfTheResult) {
    test::TempDir dir;
    const std::string head = "<?xml version='1.0' encoding='UTF-8' ?>\n<Scanresult>\n";
    const std::string files(100'000, ' ');  // far more than the end that is read
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {head + "    <TotalSize>4096</TotalSize>\n</Scanresult>\n", 4096},
        {head + files + "<TotalSize>18446744073709551615</TotalSize></Scanresult>",
         18446744073709551615ULL},
        {head + "<TotalSize>0</TotalSize></Scanresult>", 0},
        {head + "</Scanresult>\n", std::nullopt},
        {head + "<TotalSize></TotalSize></Scanresult>", std::nullopt},
        {head + "<TotalSize>-5</TotalSize></Scanresult>", std::nullopt},
        {head + "<TotalSize>12x</TotalSize></Scanresult>", std::nullopt},
        {head + "<TotalSize>18446744073709551616</TotalSize></Scanresult>", std::nullopt},
        {"<TotalSize>7</TotalSize>" + files + "</Scanresult>", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const std::string path = dir.Write("result.xml", text);
        EXPECT_EQ(ListedTotalSize(path), expected) << text.substr(text.size() - 60);
    }
    EXPECT_EQ(ListedTotalSize(dir / "missing.xml"), std::nullopt);
}

}  // namespace
}  // namespace quillbox::protocol
