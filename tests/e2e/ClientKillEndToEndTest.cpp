// The client killed with SIGKILL in the middle of a download and of an upload, at several
// points: no file under its real name is ever partial on either side, nothing partial is
// uploaded, and the next cycle brings both sides to the same files without leftovers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;
constexpr std::size_t kSize = 6 << 20;

// Bytes of the files of a transfer under way in a project tree: the system's names.
std::uint64_t TransferBytes(const std::string& root) {
    std::uint64_t total = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!ec && it->is_regular_file(ec) && name.front() == '~' && !name.ends_with(".xml")) {
            total += it->file_size(ec);
        }
    }
    return total;
}

struct KillPoint {
    const char* name;
    // Holds once the transfer has come this far; the client is killed then.
    std::function<bool(SyncPairTest&)> reached;
};

void PrintTo(const KillPoint& p, std::ostream* os) {
    *os << p.name;
}

class ClientKill : public SyncPairTest, public ::testing::WithParamInterface<KillPoint> {
  public:
    // The pause below paces only the old wire; the own protocol moves a few MiB faster than a
    // kill point can be caught.
    ClientKill() { client_.WriteConfig("<OlderServer>TRUE</OlderServer>"); }

    // A pause after each exchange keeps a transfer of a few MiB long enough to be caught; the
    // other cycles run at full pace.
    void SetPause(int ms) {
        std::string text = client_.Dir().Read("Config/QuillboxClient.xml");
        const std::size_t from = text.find("<ExchangePauseMs>");
        const std::size_t to = text.find("</ExchangePauseMs>");
        text.replace(from, to - from, "<ExchangePauseMs>" + std::to_string(ms));
        client_.Dir().Write("Config/QuillboxClient.xml", text);
    }

    bool ClientSays(const std::string& text) const {
        return CurrentClientLog().find(text) != std::string::npos;
    }

    // Runs the client in the background and kills it once the point is reached; false when it
    // ended before (the point was never seen).
    bool KillClientDuringCycle(const KillPoint& point) {
        SetPause(1);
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
        client.Signal(SIGKILL);
        client.Wait();
        KeepClientLog();
        SetPause(0);
        return reached;
    }

    // A copy is whole: one of the contents it may hold, never a part of one.
    static void ExpectWhole(const std::optional<std::string>& file, const std::string& a,
                            const std::string& b, const char* side) {
        ASSERT_TRUE(file.has_value()) << side;
        EXPECT_TRUE(*file == a || *file == b) << side << " holds " << file->size() << " bytes";
    }

    const std::string old_ = RandomBytes(kSize, 3);
    const std::string new_ = RandomBytes(kSize, 4);
};

const KillPoint kDownloadPoints[] = {
    {"RightAfterThePrepare",
     [](SyncPairTest& t) {
         return static_cast<ClientKill&>(t).ClientSays(
             "Network: prepared file RootFolder\\big.bin");
     }},
    {"AQuarterIn", [](SyncPairTest& t) { return TransferBytes(t.ClientRoot()) > kSize / 4; }},
    {"ThreeQuartersIn",
     [](SyncPairTest& t) { return TransferBytes(t.ClientRoot()) > kSize * 3 / 4; }},
    {"RightAfterTheDownload",
     [](SyncPairTest& t) {
         // The server's result was the first file received, big.bin the second.
         return SyncPairTest::Count(t.CurrentClientLog(), "Network: file received") >= 2;
     }},
};

const KillPoint kUploadPoints[] = {
    {"RightAfterThePrepare",
     [](SyncPairTest& t) {
         return t.ServerLog().find("big.bin prepared for RX") != std::string::npos;
     }},
    {"AQuarterIn", [](SyncPairTest& t) { return TransferBytes(t.ServerRoot()) > kSize / 4; }},
    {"ThreeQuartersIn",
     [](SyncPairTest& t) { return TransferBytes(t.ServerRoot()) > kSize * 3 / 4; }},
    {"RightAfterTheUpload",
     [](SyncPairTest& t) {
         return static_cast<ClientKill&>(t).ClientSays("transmission of file done");
     }},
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
