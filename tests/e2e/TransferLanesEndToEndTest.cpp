// A first download and a first upload of a few hundred files over four connections between the
// real QuillboxServer and the real QuillboxClient: the trees end equal with no temporary file
// left, every file has its line, and the server saw one log-in per connection.
#include <gtest/gtest.h>

#include <string>

#include "SyncPair.h"

namespace quillbox {
namespace {

class TransferLanesEndToEnd : public test::SyncPairTest {
  protected:
    static std::string Content(int i) {
        return i % 3 == 0 ? RandomBytes(3000 + 37 * i, static_cast<unsigned>(i))
                          : "file " + std::to_string(i) + "\n";
    }
    static std::string Name(const char* stem, int i) {
        return "D" + std::to_string(i % 12) + "/Sub/" + stem + std::to_string(i) + ".txt";
    }
};

TEST_F(TransferLanesEndToEnd, AFirstDownloadAndAFirstUploadOverFourConnectionsLeaveEqualTrees) {
    constexpr int kFiles = 300;
    for (int i = 0; i < kFiles; ++i) {
        PutServer(Name("s", i), Content(i));
    }
    ASSERT_TRUE(StartPair());
    // Further connections pay for the old wire's lock-step only; the own protocol takes one.
    client_.WriteConfig(
        "<TransferConnections>4</TransferConnections><OlderServer>TRUE</OlderServer>");

    ASSERT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ClientTree().size(), static_cast<std::size_t>(kFiles));
    EXPECT_EQ(ClientTree(), ServerTree());
    EXPECT_EQ(ClientSystemFiles(), Tree{});
    EXPECT_EQ(Count(ClientLog(), "project 'Alpha': received file "), kFiles);
    EXPECT_EQ(Count(ServerLog(), "User ann logged in on project Alpha"), 4) << ServerLog();

    for (int i = 0; i < kFiles; ++i) {
        PutClient(Name("c", i), Content(i + 1));
    }
    ASSERT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ServerTree().size(), static_cast<std::size_t>(2 * kFiles));
    EXPECT_EQ(ServerTree(), ClientTree());
    EXPECT_EQ(ServerSystemFiles(), Tree{});
    EXPECT_EQ(Count(ClientLog(), "project 'Alpha': sent file "), kFiles);
    EXPECT_EQ(Count(ServerLog(), "User ann logged in on project Alpha"), 8);
    EXPECT_EQ(Count(ServerLog(), "User ann logged out on project Alpha"), 8);
}

}  // namespace
}  // namespace quillbox
