// Files of any size travel between the real QuillboxServer and the real QuillboxClient: a file of
// about 95 MB of random bytes (its container takes seconds to prepare) downloads and uploads,
// with a small file arriving in the same cycle, and the answers stay in step; with
// QB_SLOW_TESTS=1 files of more than 4 GiB go both ways in one cycle.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ClientProcess.h"
#include "RealServerTest.h"
#include "platform/FileSystem.h"

namespace quillbox {
namespace {

namespace fs = std::filesystem;

constexpr platform::FileTime kT = 133'000'000'000'000'000ULL;  // 2022

std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string s(n, '\0');
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(&s[i], &v, 8);
    }
    return s;
}

void Put(const std::string& path, const std::string& content) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    ASSERT_TRUE(platform::fs::SetLastWriteTime(path, kT));
}

std::vector<std::uint64_t> MarkPlaces(std::uint64_t size, const std::string& marks) {
    return {0, (4ull << 30) - 100, size - marks.size()};
}

// A sparse file of size bytes with random marks at its start, around 4 GiB and at its end.
void PutSparse(const std::string& path, std::uint64_t size, const std::string& marks) {
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path, std::ios::binary); }
    fs::resize_file(path, size);
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    for (std::uint64_t at : MarkPlaces(size, marks)) {
        f.seekp(static_cast<std::streamoff>(at));
        f.write(marks.data(), static_cast<std::streamsize>(marks.size()));
    }
    f.close();
    ASSERT_TRUE(platform::fs::SetLastWriteTime(path, kT));
}

bool SameMarks(const std::string& path, std::uint64_t size, const std::string& marks) {
    if (platform::fs::Length(path) != static_cast<std::int64_t>(size)) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    for (std::uint64_t at : MarkPlaces(size, marks)) {
        std::string got(marks.size(), '\0');
        in.seekg(static_cast<std::streamoff>(at));
        in.read(got.data(), static_cast<std::streamsize>(got.size()));
        if (got != marks) {
            return false;
        }
    }
    return true;
}

// Names beginning with "~" in a tree: a transfer's temporary files.
int Temporaries(const std::string& root) {
    int n = 0;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        n += name.front() == '~' && name != "~QuillboxRoot" ? 1 : 0;  // the client root's marker
    }
    return n;
}

class LargeFilesEndToEnd : public test::RealServerTest {
  protected:
    std::string ServerFile(const std::string& rel) const {
        return dir_ / ("Rootfolder/Alpha/" + rel);
    }
    void Start() {
        fs::create_directories(dir_ / "Rootfolder/Alpha");
        StartServer(
            Config("<LogLevel>Info</LogLevel><ScanIntervallProjects>600"
                   "</ScanIntervallProjects>",
                   Project(1, "Alpha", "ann", "ann-pw")));
    }
    bool ServerLists(const std::string& name) {
        return Eventually([&] {
            return dir_.Read("Config/Scanresult_Alpha_ann.xml").find(">" + name + "<") !=
                   std::string::npos;
        });
    }
    test::ClientAccount Account() const { return {port_, kGlobalKey, "Alpha", "ann", "ann-pw"}; }
};

TEST_F(LargeFilesEndToEnd, NinetyFiveMegabytesOfRandomBytesTravelBothWaysBesideASmallFile) {
    const std::string down = RandomBytes(95'000'000, 1);
    const std::string up = RandomBytes(95'000'000, 2);
    Put(ServerFile("Media/down.bin"), down);
    Put(ServerFile("healthy.txt"), "a small file");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ServerLists("down.bin"));
    test::ClientAccount account = Account();
    test::ClientProcess client(account);
    Put(client.Root() + "/Media/up.bin", up);
    Put(client.Root() + "/small-up.txt", "a small upload");

    ASSERT_EQ(client.RunOnce(), 0) << client.Log();
    EXPECT_EQ(client.Dir().Read("root/healthy.txt"), "a small file");
    EXPECT_TRUE(client.Dir().Read("root/Media/down.bin") == down);
    EXPECT_EQ(platform::fs::GetLastWriteTime(client.Root() + "/Media/down.bin"), kT);
    EXPECT_EQ(dir_.Read("Rootfolder/Alpha/small-up.txt"), "a small upload");
    EXPECT_TRUE(dir_.Read("Rootfolder/Alpha/Media/up.bin") == up);
    EXPECT_EQ(platform::fs::GetLastWriteTime(ServerFile("Media/up.bin")), kT);
    // The answers stayed in step, and nothing temporary is left on either side.
    EXPECT_EQ(client.Log().find("wrong command ID"), std::string::npos) << client.Log();
    EXPECT_EQ(client.Log().find("no answer from server"), std::string::npos) << client.Log();
    EXPECT_EQ(Temporaries(client.Root()), 0);
    EXPECT_EQ(Temporaries(dir_ / "Rootfolder/Alpha"), 0);
}

// Well over a minute and 8 GiB of disk; run with QB_SLOW_TESTS=1.
TEST_F(LargeFilesEndToEnd, SlowFilesOfMoreThanFourGibibytesTravelBothWays) {
    if (std::getenv("QB_SLOW_TESTS") == nullptr) {
        GTEST_SKIP() << "set QB_SLOW_TESTS=1 to run";
    }
    if (platform::fs::FreeBytes(dir_.path()).value_or(0) < (17ull << 30)) {
        GTEST_SKIP() << "needs 17 GiB of free disk";
    }
    const std::uint64_t size = (4ull << 30) + 12345;
    const std::string marks = RandomBytes(4096, 3);
    PutSparse(ServerFile("big-down.bin"), size, marks);
    Put(ServerFile("healthy.txt"), "a small file");
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(ServerLists("big-down.bin"));
    test::ClientProcess client(Account());
    PutSparse(client.Root() + "/big-up.bin", size, marks);

    ASSERT_EQ(client.RunOnce(), 0) << client.Log();
    EXPECT_EQ(client.Dir().Read("root/healthy.txt"), "a small file");
    EXPECT_TRUE(SameMarks(client.Root() + "/big-down.bin", size, marks));
    EXPECT_TRUE(SameMarks(ServerFile("big-up.bin"), size, marks));
    EXPECT_EQ(platform::fs::GetLastWriteTime(ServerFile("big-up.bin")), kT);
    EXPECT_EQ(client.Log().find("wrong command ID"), std::string::npos) << client.Log();
    EXPECT_EQ(Temporaries(client.Root()), 0);
}

}  // namespace
}  // namespace quillbox
