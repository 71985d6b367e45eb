// Every failure says why, shown with the real server and the real client: a proxy that cuts or
// damages the server's answers or holds one back, a full disk on either side, a versions folder
// that cannot take a copy, a Config folder where the local result cannot be written. Each row
// names the exact lines the user sees in the client's log (the file or step, the cause, what
// happens next) and the last failure that --status shows.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SyncPair.h"
#include "protocol/wire/Packet.h"
#include "support/FaultProxy.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;
using Verdict = FaultProxy::Verdict;

class FailureLines;

struct Row {
    const char* name;
    enum class Disk { None, Server, Client } smallDisk = Disk::None;
    FaultProxy::Hook hook = {};                 // none: no proxy
    std::function<void(FailureLines&)> layout;  // before the cycle
    std::vector<std::string> lines;             // Warning or Error lines, whole
    std::string status;                         // the "last failure" line of --status, whole
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class FailureLines : public SyncPairTest, public ::testing::WithParamInterface<Row> {
  public:
    void TearDown() override {
        SyncPairTest::TearDown();
        for (const std::string& at : mounted_) {
            ::umount2(at.c_str(), MNT_DETACH);
        }
    }
    bool Mount(const std::string& at) {
        std::filesystem::create_directories(at);
        if (::geteuid() != 0 ||
            ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
            return false;
        }
        mounted_.push_back(at);
        return true;
    }
    ClientProcess& Client() { return *mine_; }
    void PutHere(const std::string& rel, const std::string& content) {
        Put(mine_->Root() + "/" + rel, content, kT0);
    }
    std::unique_ptr<ClientProcess> mine_;

  private:
    std::vector<std::string> mounted_;
};

const std::string kBig = SyncPairTest::RandomBytes(2 << 20, 5);

// A byte of the encrypted block changed: what arrives is no archive.
Verdict Flip(std::vector<std::uint8_t>& answer) {
    answer[20] ^= 0x5A;
    return {};
}

const Row kRows[] = {
    {.name = "AListingCutShort",
     .hook = [](std::uint8_t command, int nth, std::vector<std::uint8_t>&) -> Verdict {
         // The first block of the listing: its answer (7 bytes) and 100 bytes of the block.
         if (command == 0x31 && nth == 0) {
             return {Verdict::Kind::CutAfter, 107};
         }
         return {};
     },
     .layout = [](FailureLines& t) { t.PutServer("a.txt", "a", kT0); },
     .lines = {"Warning: Network: data block from server for command FileTX damaged",
               "Warning: project 'Alpha' scan failed! the server's listing could not be fetched "
               "(Network: data block from server for command FileTX damaged: connection cut after "
               "107 bytes); the next cycle tries again"},
     .status = "the server's listing could not be fetched (Network: data block from server for "
               "command FileTX damaged: connection cut after 107 bytes)"},
    {.name = "ADamagedDownload",
     .hook = [](std::uint8_t command, int nth, std::vector<std::uint8_t>& answer) -> Verdict {
         // Blocks of the listing and its end come first.
         return command == 0x31 && nth == 2 ? Flip(answer) : Verdict{};
     },
     .layout = [](FailureLines& t) { t.PutServer("data.txt", std::string(900, 'd'), kT0); },
     .lines = {"Error: Network: file RootFolder\\data.txt arrived damaged from the server",
               "Warning: file RootFolder\\data.txt could not be downloaded (Network: file "
               "RootFolder\\data.txt arrived damaged from the server: corrupt answer), the "
               "synchronisation goes on with the next file"},
     .status = "file RootFolder\\data.txt could not be downloaded (Network: file "
               "RootFolder\\data.txt arrived damaged from the server: corrupt answer)"},
    {.name = "AnAnswerHeldBack",
     .hook = [](std::uint8_t command, int, std::vector<std::uint8_t>&) -> Verdict {
         return command == 0x22 ? Verdict{Verdict::Kind::Withhold} : Verdict{};
     },
     .layout = [](FailureLines& t) { t.PutServer("data.txt", "d", kT0); },
     .lines = {"Warning: file RootFolder\\data.txt could not be downloaded (Network: no answer "
               "from server for command PrepareReceiveFile: no answer within 5 s), the "
               "synchronisation goes on with the next file"},
     .status = "file RootFolder\\data.txt could not be downloaded (Network: no answer from server "
               "for command PrepareReceiveFile: no answer within 5 s)"},
    {.name = "AFullDiskOnTheServer",
     .smallDisk = Row::Disk::Server,
     .layout = [](FailureLines& t) { t.PutHere("big.bin", kBig); },
     .lines = {"Error: Network: project Alpha, transmission of file failed : RootFolder\\big.bin: "
               "the server could not store it",
               "Warning: file RootFolder\\big.bin could not be sent to server (Network: project "
               "Alpha, transmission of file failed : RootFolder\\big.bin: the server could not "
               "store it), the synchronisation goes on with the next file"},
     .status = "file RootFolder\\big.bin could not be sent to server (Network: project Alpha, "
               "transmission of file failed : RootFolder\\big.bin: the server could not store "
               "it)"},
    {.name = "AFullDiskHere",
     .smallDisk = Row::Disk::Client,
     .layout = [](FailureLines& t) { t.PutServer("big.bin", kBig, kT0); },
     .lines = {"Error: no space left for RootFolder\\big.bin",
               "Warning: file RootFolder\\big.bin could not be downloaded (no space left for "
               "RootFolder\\big.bin), the synchronisation goes on with the next file"},
     .status = "file RootFolder\\big.bin could not be downloaded (no space left for "
               "RootFolder\\big.bin)"},
    {.name = "AVersionsFolderThatCannotTakeTheCopy",
     .layout =
         [](FailureLines& t) {
             t.PutServer("data.txt", "server's", kT0 + 1);
             t.PutHere("data.txt", "local");
             // A file where the project's versions folder belongs.
             t.Client().Dir().Write("Versions/Alpha", "in the way");
         },
     .lines = {"Warning: file RootFolder\\data.txt could not be downloaded (the local copy of "
               "RootFolder\\data.txt could not be kept in the versions folder), the "
               "synchronisation goes on with the next file"},
     .status = "file RootFolder\\data.txt could not be downloaded (the local copy of "
               "RootFolder\\data.txt could not be kept in the versions folder)"},
    {.name = "AConfigWhereTheLocalResultCannotBeWritten",
     .layout =
         [](FailureLines& t) {
             t.PutHere("a.txt", "a");
             // A folder that holds a file where the local result goes.
             t.Client().Dir().Write("Config/Scanresult_Alpha.xml/in.txt", "in the way");
         },
     .lines = {"Warning: project 'Alpha': unable to write .\\Config\\Scanresult_Alpha.xml: Is a "
               "directory",
               "Warning: project 'Alpha' scan failed! unable to write "
               ".\\Config\\Scanresult_Alpha.xml: Is a directory; the next cycle tries again"},
     .status = "unable to write .\\Config\\Scanresult_Alpha.xml: Is a directory"},
};

TEST_P(FailureLines, NameTheFileTheCauseAndWhatFollows) {
    const Row& r = GetParam();
    if (r.smallDisk == Row::Disk::Server && !Mount(ServerRoot())) {
        GTEST_SKIP() << "a small file system needs root and mount";
    }
    if (r.smallDisk == Row::Disk::Server) {
        PutServer("~RootRights.xml", StaffRightsXml(true, true));
    }
    std::unique_ptr<FaultProxy> proxy;
    if (r.hook) {
        proxy = std::make_unique<FaultProxy>(port_, r.hook);
        ASSERT_TRUE(proxy->Listening());
    }
    mine_ = std::make_unique<ClientProcess>(
        ClientAccount{proxy ? proxy->Port() : port_, kGlobalKey, kProjectName, "ann", "ann-pw"});
    // The rows are the old wire's failure lines, and the proxy cuts, damages and holds back
    // its answers.
    mine_->WriteConfig("<OlderServer>TRUE</OlderServer>");
    if (r.smallDisk == Row::Disk::Client && !Mount(mine_->Root())) {
        GTEST_SKIP() << "a small file system needs root and mount";
    }
    r.layout(*this);
    ASSERT_TRUE(StartPair());
    EXPECT_EQ(mine_->RunOnce(), 1);
    const std::string log = mine_->Log();
    for (const std::string& line : r.lines) {
        EXPECT_EQ(Count(log, " - " + line + "\n"), 1) << line << "\n" << log;
    }
    ServerProcess status;
    ASSERT_TRUE(status.Start(QB_CLIENT_BINARY, {"--status", "--workdir", mine_->Dir().path()},
                             mine_->Dir() / "status.txt"));
    status.Wait();
    EXPECT_NE(mine_->Dir().Read("status.txt").find(", " + r.status + "\n"), std::string::npos)
        << mine_->Dir().Read("status.txt");
}

// A server that never gets ready, made by a proxy that turns every "ready" into "not ready":
// the listing waits a minute, then the cycle ends naming it, and the next cycle asks again.
// Over a minute; run with QB_SLOW_TESTS=1.
class NeverReady : public SyncPairTest {};

TEST_F(NeverReady, SlowAListingThatNeverGetsReadyEndsTheCycleAfterAMinute) {
    if (std::getenv("QB_SLOW_TESTS") == nullptr) {
        GTEST_SKIP() << "set QB_SLOW_TESTS=1 to run";
    }
    FaultProxy proxy(port_, [](std::uint8_t command, int, std::vector<std::uint8_t>& answer) {
        if (command == 0x30 && answer.size() == 6 && answer[4] == 0xAA) {
            answer[4] = 0xCC;
            answer[5] = protocol::CheckByte(protocol::ByteSpan(answer.data(), 5));
        }
        return Verdict{};
    });
    ASSERT_TRUE(proxy.Listening());
    ClientProcess client(ClientAccount{proxy.Port(), kGlobalKey, kProjectName, "ann", "ann-pw"});
    PutServer("a.txt", "a", kT0);
    ASSERT_TRUE(StartPair());
    EXPECT_EQ(client.RunOnce(), 1);
    EXPECT_EQ(Count(client.Log(),
                    " - Warning: project 'Alpha' scan failed! the server's listing could not be "
                    "fetched (Network: the listing of project Alpha was not ready on the server "
                    "within 60 s); the next cycle tries again\n"),
              1)
        << client.Log();
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureLines, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillbox::test
