// A server killed with SIGKILL in the middle of a download and of an upload, at several points:
// no file under its real name is ever partial on either side, nothing partial is uploaded, and
// the next cycle after a restart brings both sides to the same files.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;
// Long enough to be caught in the middle, short enough to be packed well within the client's
// wait for a prepared download on a loaded machine.
constexpr std::size_t kSize = 6 << 20;

std::uint64_t BytesIn(const std::string& folder,
                      const std::function<bool(const std::string&)>& take) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!ec && it->is_regular_file(ec) && take(it->path().filename().string())) {
            total += it->file_size(ec);
        }
    }
    return total;
}

bool Any(const std::string&) {
    return true;
}
// A file of a transfer under way in a project tree: the system's names, and ".part".
bool InTransfer(const std::string& name) {
    return name.front() == '~' ? !name.ends_with(".xml") : name.ends_with(".part");
}

struct KillPoint {
    const char* name;
    // Holds once the transfer has come this far; the server is killed then.
    std::function<bool(SyncPairTest&)> reached;
};

class ServerKill : public SyncPairTest, public ::testing::WithParamInterface<KillPoint> {
  public:
    std::uint64_t ClientSideBytes() const {
        return BytesIn(client_.Dir() / "Temp", Any) + BytesIn(ClientRoot(), InTransfer);
    }
    std::uint64_t ServerSideBytes() const {
        return BytesIn(dir_ / "Temp", Any) + BytesIn(ServerRoot(), InTransfer);
    }
    bool ServerStoring() const { return BytesIn(ServerRoot(), InTransfer) > 0; }
    bool ClientSays(const std::string& text) const {
        return CurrentClientLog().find(text) != std::string::npos;
    }

    // Runs the client in the background and kills the server once the point is reached; false
    // when the client ended before (the point was never seen).
    bool KillServerDuringCycle(const KillPoint& point) {
        ServerProcess client;
        if (!StartClient(client)) {
            return false;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool reached = false;
        while (!(reached = point.reached(*this)) && client.Alive() &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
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

    const std::string old_ = RandomBytes(kSize, 1);
    const std::string new_ = RandomBytes(kSize, 2);
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.name;
}

const KillPoint kDownloadPoints[] = {
    {"WhileTheServerPrepares",
     [](SyncPairTest& t) {
         return t.ServerLog().find("big.bin prepared for TX") != std::string::npos;
     }},
    {"AQuarterIn",
     [](SyncPairTest& t) { return static_cast<ServerKill&>(t).ClientSideBytes() > kSize / 4; }},
    {"ThreeQuartersIn",
     [](SyncPairTest& t) { return static_cast<ServerKill&>(t).ClientSideBytes() > kSize * 3 / 4; }},
};

const KillPoint kUploadPoints[] = {
    {"RightAfterThePrepare",
     [](SyncPairTest& t) {
         return t.ServerLog().find("big.bin prepared for RX") != std::string::npos;
     }},
    {"AQuarterIn",
     [](SyncPairTest& t) { return static_cast<ServerKill&>(t).ServerSideBytes() > kSize / 4; }},
    {"ThreeQuartersIn",
     [](SyncPairTest& t) { return static_cast<ServerKill&>(t).ServerSideBytes() > kSize * 3 / 4; }},
    {"WhileTheServerStoresTheFile",
     [](SyncPairTest& t) { return static_cast<ServerKill&>(t).ServerStoring(); }},
    {"RightAfterTheUpload",
     [](SyncPairTest& t) {
         return static_cast<ServerKill&>(t).ClientSays("transmission of file done");
     }},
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
