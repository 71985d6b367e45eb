// The client killed with SIGKILL in the middle of a download and of an upload, at several
// points: no file under its real name is ever partial on either side, nothing partial is
// uploaded, and the next cycle brings both sides to the same files without leftovers.
#include <gtest/gtest.h>

#include "SyncPair.h"
#include "support/StopPoints.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;
constexpr std::size_t kSize = 6 << 20;

struct KillPoint {
    const char* name;
    // Where the client stops itself to be killed (platform/StopPoint.h).
    const char* stopAt;
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.name;
}

class ClientKill : public SyncPairTest, public ::testing::WithParamInterface<KillPoint> {
  public:
    // The old wire's transfers, whose safety these points show; the own protocol's are shown by
    // the server's kill points and the tampered and cut transfers.
    ClientKill() { client_.WriteConfig("<OlderServer>TRUE</OlderServer>"); }

    // Runs the client in the background and kills it once it has stopped at the point; false
    // when it ended before (the point was never reached).
    bool KillClientDuringCycle(const KillPoint& point) {
        stops_.Arm(point.stopAt);
        ServerProcess client;
        if (!StartClient(client)) {
            return false;
        }
        const bool reached = WaitUntilStopped(client.Pid());
        stops_.Disarm();
        client.Signal(SIGKILL);
        client.Wait();
        KeepClientLog();
        return reached;
    }

    // A copy is whole: one of the contents it may hold, never a part of one.
    static void ExpectWhole(const std::optional<std::string>& file, const std::string& a,
                            const std::string& b, const char* side) {
        ASSERT_TRUE(file.has_value()) << side;
        EXPECT_TRUE(*file == a || *file == b) << side << " holds " << file->size() << " bytes";
    }

    const StopPointFile stops_{dir_ / "stop-point"};
    const std::string old_ = RandomBytes(kSize, 3);
    const std::string new_ = RandomBytes(kSize, 4);
};

const KillPoint kDownloadPoints[] = {
    {"RightAfterThePrepare", "client.download.prepared"},
    {"AQuarterIn", "client.download@0.25"},
    {"ThreeQuartersIn", "client.download@0.75"},
    {"RightAfterTheDownload", "client.download.done"},
};

const KillPoint kUploadPoints[] = {
    {"RightAfterThePrepare", "client.upload.prepared"},
    {"AQuarterIn", "client.upload@0.25"},
    {"ThreeQuartersIn", "client.upload@0.75"},
    {"RightAfterTheUpload", "client.upload.done"},
};

class ClientKilledInADownload : public ClientKill {};
class ClientKilledInAnUpload : public ClientKill {};

TEST_P(ClientKilledInADownload, LeavesWholeFilesAndTheNextCycleConverges) {
    PutServer("big.bin", old_, kT0);
    PutServer("small.txt", "small", kT0);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0) << ClientLog() << ServerLog();
    ASSERT_EQ(ClientFile("big.bin"), old_);

    PutServer("big.bin", new_, kT0 + kHour);
    ASSERT_TRUE(Rescan());
    ASSERT_TRUE(KillClientDuringCycle(GetParam())) << ClientLog();
    ExpectWhole(ClientFile("big.bin"), old_, new_, "client");
    EXPECT_EQ(ServerFile("big.bin"), new_);

    EXPECT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ClientFile("big.bin"), new_);
    EXPECT_EQ(platform::fs::GetLastWriteTime(ClientRoot() + "/big.bin"), kT0 + kHour);
    EXPECT_EQ(ServerTree(), (Tree{{"big.bin", Shown(new_)}, {"small.txt", "small"}}));
    EXPECT_EQ(ClientTree(), ServerTree());
    EXPECT_EQ(ClientSystemFiles(), Tree{});
    // The server's copy was never taken for a newer local one.
    EXPECT_EQ(ClientLog().find("transmission of file done : RootFolder\\big.bin"),
              std::string::npos);
}

TEST_P(ClientKilledInAnUpload, LeavesWholeFilesAndTheNextCycleConverges) {
    PutServer("big.bin", old_, kT0);
    PutServer("small.txt", "small", kT0);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0) << ClientLog() << ServerLog();

    PutClient("big.bin", new_, kT0 + kHour);
    ASSERT_TRUE(KillClientDuringCycle(GetParam())) << ClientLog();
    ExpectWhole(ServerFile("big.bin"), old_, new_, "server");
    EXPECT_EQ(ClientFile("big.bin"), new_);

    // The server notices the dropped connection; what the upload left goes at its next scan.
    ASSERT_TRUE(Rescan());
    EXPECT_EQ(RunClient(), 0) << ClientLog();
    EXPECT_EQ(ServerFile("big.bin"), new_);
    EXPECT_EQ(ServerTree(), (Tree{{"big.bin", Shown(new_)}, {"small.txt", "small"}}));
    EXPECT_EQ(ClientTree(), ServerTree());
    EXPECT_EQ(ClientSystemFiles(), Tree{});
}

std::string PointName(const ::testing::TestParamInfo<KillPoint>& info) {
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Points, ClientKilledInADownload, ::testing::ValuesIn(kDownloadPoints),
                         PointName);
INSTANTIATE_TEST_SUITE_P(Points, ClientKilledInAnUpload, ::testing::ValuesIn(kUploadPoints),
                         PointName);

}  // namespace
}  // namespace quillbox::test
