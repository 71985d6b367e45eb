#include "common/log/LogTextBuffer.h"

#include <gtest/gtest.h>

#include <string>

namespace quillbox {
namespace {

std::string Entry(int n) {
    return "line " + std::to_string(n) + "\r\n";
}

TEST(LogTextBufferTest, KeepsTheNewest500EntriesStartingAtALine) {
    LogTextBuffer box;
    for (int n = 1; n <= 500; ++n) {
        EXPECT_EQ(box.Append(Entry(n)), 0u);
    }
    EXPECT_EQ(box.LineCount(), 501u);
    EXPECT_EQ(box.Text().rfind(Entry(1), 0), 0u);

    EXPECT_EQ(box.Append(Entry(501)), Entry(1).size());
    EXPECT_EQ(box.LineCount(), 501u);
    EXPECT_EQ(box.Text().rfind(Entry(2), 0), 0u);
    EXPECT_EQ(box.Text().substr(box.Text().size() - Entry(501).size()), Entry(501));

    for (int n = 502; n <= 1200; ++n) {
        box.Append(Entry(n));
    }
    EXPECT_EQ(box.LineCount(), 501u);
    EXPECT_EQ(box.Text().rfind(Entry(701), 0), 0u);
    EXPECT_EQ(box.InsertionPoint(), box.Text().size());
}

TEST(LogTextBufferTest, ALongOldestLineGoesAsAWhole) {
    LogTextBuffer box;
    const std::string longLine = std::string(800, 'x') + "\r\n";
    box.Append(longLine);
    for (int n = 2; n <= 500; ++n) {
        box.Append(Entry(n));
    }
    EXPECT_EQ(box.Append(Entry(501)), longLine.size());
    EXPECT_EQ(box.Text().rfind(Entry(2), 0), 0u);
}

TEST(LogTextBufferTest, ABreakInsideAnEntryCountsAsALine) {
    LogTextBuffer box;
    box.Append("a\r\nb\r\n");
    EXPECT_EQ(box.LineCount(), 3u);
    box.Append("no break");
    box.Append(" yet\r\n");
    EXPECT_EQ(box.LineCount(), 4u);
}

TEST(LogTextBufferTest, ClearMakesTheNextEntryTheFirstLine) {
    LogTextBuffer box;
    box.Append(Entry(1));
    box.Append(Entry(2));
    box.Clear();
    EXPECT_EQ(box.Text(), "");
    EXPECT_EQ(box.LineCount(), 1u);
    EXPECT_EQ(box.InsertionPoint(), 0u);
    box.Append(Entry(3));
    EXPECT_EQ(box.Text(), Entry(3));
}

}  // namespace
}  // namespace quillbox
