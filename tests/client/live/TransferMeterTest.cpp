// The figures of a transfer as people read them, and how often its lines come.
#include "client/live/TransferMeter.h"

#include <gtest/gtest.h>

namespace quillbox::client {
namespace {

TEST(TransferMeterTest, SizesDurationsAndFigures) {
    const std::vector<std::pair<std::uint64_t, std::string>> sizes = {
        {0, "0 bytes"},          {1023, "1023 bytes"},          {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},       {5ull << 20, "5.0 MiB"},       {(3ull << 30) / 2, "1.5 GiB"},
        {5ull << 40, "5.0 TiB"}, {5000ull << 40, "5000.0 TiB"},
    };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(FormatSize(bytes), text);
    }
    EXPECT_EQ(FormatDuration(-3), "0 s");
    EXPECT_EQ(FormatDuration(59), "59 s");
    EXPECT_EQ(FormatDuration(185), "3 min 5 s");
    EXPECT_EQ(FormatDuration(7830), "2 h 10 min");

    TransferMeter m;
    m.Begin(1000);
    const std::uint64_t total = 100ull << 20;
    EXPECT_EQ(m.Figures(0, total, 1000), "");  // nothing known yet
    EXPECT_EQ(m.Figures(0, 0, 3000), "");      // total unknown
    EXPECT_EQ(m.Figures(0, total, 3000), "0% of 100.0 MiB");
    // 25 MiB in 2 s: 12.5 MiB/s, 75 MiB left take 6 s.
    EXPECT_EQ(m.Figures(25ull << 20, total, 3000), "25% of 100.0 MiB, 12.5 MiB/s, 6 s left");
    EXPECT_EQ(m.Figures(total + 5, total, 3000), "100% of 100.0 MiB, 50.0 MiB/s, 0 s left");
}

TEST(TransferMeterTest, AnUpdatingLineTwiceASecondAndALogLineEveryFiveSeconds) {
    TransferMeter m;
    m.Begin(0);
    int live = 0, log = 0;
    for (std::int64_t now = 0; now <= 12000; now += 100) {
        const TransferMeter::Tick t = m.Next(now);
        live += t.live ? 1 : 0;
        log += t.log ? 1 : 0;
        EXPECT_TRUE(!t.log || t.live);  // a log line is also the updating line's news
    }
    EXPECT_EQ(live, 24);
    EXPECT_EQ(log, 2);
}

}  // namespace
}  // namespace quillbox::client
