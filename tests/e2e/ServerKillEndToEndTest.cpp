// A server killed with SIGKILL in the middle of a download and of an upload, at several points:
// no file under its real name is ever partial on either side, nothing partial is uploaded, and
// the next cycle after a restart brings both sides to the same files.
#include <gtest/gtest.h>

#include "SyncPair.h"
#include "support/StopPoints.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;
// Several frames of the own protocol, so that a quarter and three quarters are apart.
constexpr std::size_t kSize = 6 << 20;

struct KillPoint {
    const char* name;
    // Where the server stops itself to be killed (platform/StopPoint.h).
    const char* stopAt;
};

class ServerKill : public SyncPairTest, public ::testing::WithParamInterface<KillPoint> {
  public:
    // Runs the client in the background and kills the server once it has stopped at the point;
    // false when the client ended before (the point was never reached).
    bool KillServerDuringCycle(const KillPoint& point) {
        stops_.Arm(point.stopAt);
        ServerProcess client;
        if (!StartClient(client)) {
            return false;
        }
        const bool reached = WaitUntilStopped(server_.Pid());
        stops_.Disarm();
        server_.Signal(SIGKILL);
        client.Wait();
        KeepClientLog();
        return reached;
    }

    // Both copies are whole: one of the contents they may hold, never a part of one.
    void ExpectWhole(const std::optional<std::string>& file, const std::string& a,
                     const std::string& b, const char* side) {
        ASSERT_TRUE(file.has_value()) << side;
        EXPECT_TRUE(*file == a || *file == b) << side << " holds " << file->size() << " bytes";
    }

    const StopPointFile stops_{dir_ / "stop-point"};
    const std::string old_ = RandomBytes(kSize, 1);
    const std::string new_ = RandomBytes(kSize, 2);
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.name;
}

const KillPoint kDownloadPoints[] = {
    {"WhileTheServerPrepares", "server.download.prepared"},
    {"AQuarterIn", "server.download@0.25"},
    {"ThreeQuartersIn", "server.download@0.75"},
};

const KillPoint kUploadPoints[] = {
    {"RightAfterThePrepare", "server.upload.prepared"},
    {"AQuarterIn", "server.upload@0.25"},
    {"ThreeQuartersIn", "server.upload@0.75"},
    {"WhileTheServerStoresTheFile", "server.upload.storing"},
    {"RightAfterTheUpload", "server.upload.done"},
};

class ServerKilledInADownload : public ServerKill {};
class ServerKilledInAnUpload : public ServerKill {};

TEST_P(ServerKilledInADownload, LeavesWholeFilesAndTheNextCycleConverges) {
    PutServer("big.bin", old_, kT0);
    PutServer("small.txt", "small", kT0);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0) << ClientLog() << ServerLog();
    ASSERT_EQ(ClientFile("big.bin"), old_);

    PutServer("big.bin", new_, kT0 + kHour);
    ASSERT_TRUE(Rescan());
    ASSERT_TRUE(KillServerDuringCycle(GetParam()));
    ExpectWhole(ClientFile("big.bin"), old_, new_, "client");
    EXPECT_EQ(ServerFile("big.bin"), new_);

    ASSERT_TRUE(RestartServer());
    EXPECT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ClientFile("big.bin"), new_);
    EXPECT_EQ(ServerTree(), (Tree{{"big.bin", Shown(new_)}, {"small.txt", "small"}}));
    EXPECT_EQ(ClientTree(), ServerTree());
    EXPECT_EQ(ServerSystemFiles(), Tree{});
}

TEST_P(ServerKilledInAnUpload, LeavesWholeFilesAndTheNextCycleConverges) {
    PutServer("big.bin", old_, kT0);
    PutServer("small.txt", "small", kT0);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0) << ClientLog() << ServerLog();

    PutClient("big.bin", new_, kT0 + kHour);
    ASSERT_TRUE(KillServerDuringCycle(GetParam()));
    ExpectWhole(ServerFile("big.bin"), old_, new_, "server");
    EXPECT_EQ(ClientFile("big.bin"), new_);

    // The first scan after the start removes what the killed upload left.
    ASSERT_TRUE(RestartServer());
    EXPECT_EQ(ServerSystemFiles(), Tree{});
    EXPECT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ServerFile("big.bin"), new_);
    EXPECT_EQ(ServerTree(), (Tree{{"big.bin", Shown(new_)}, {"small.txt", "small"}}));
    EXPECT_EQ(ClientTree(), ServerTree());
}

std::string PointName(const ::testing::TestParamInfo<KillPoint>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Points, ServerKilledInADownload, ::testing::ValuesIn(kDownloadPoints),
                         PointName);
INSTANTIATE_TEST_SUITE_P(Points, ServerKilledInAnUpload, ::testing::ValuesIn(kUploadPoints),
                         PointName);

}  // namespace
}  // namespace quillbox::test
