// Names in every language with the real server and real clients: two clients of the own protocol
// carry UTF-8 names of any script and length through creation, change, renaming and deletion on
// either side, while a client of the old wire sees exactly the names its wire carries and
// deletes nothing because of the others; and a client with a history of the old wire goes on
// with it over the own protocol, moving only what it could not see before.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

struct Name {
    const char* kind;
    std::string path;  // relative, "/" between the parts
    bool oldWire;      // the old wire carries it
};

// 250 bytes each: the longest part a file system holds is 255.
const std::string kLongGreek = Repeated("\xCE\xB1", 123) + ".txt";  // α x 123
const std::string kLongLatin = std::string(246, 'l') + ".txt";

const std::vector<Name> kNames = {
    {"Latin-1",
     "Gr\xC3\xBC\xC3\x9F"
     "e caf\xC3\xA9.txt",
     true},  // Grüße café
    {"Greek", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt", false},
    {"CJK", "\xE6\x8A\xA5\xE5\x91\x8A.docx", false},                            // 报告
    {"Arabic", "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1.txt", false},          // تقرير
    {"emoji", "\xE2\x9C\x93 done \xF0\x9F\x8E\x89.md", false},                  // ✓ done 🎉
    {"en dash and euro", "Angebot 2027 \xE2\x80\x93 \xE2\x82\xAC.pdf", false},  // – €
    // The same text decomposed (e + U+0301) and composed: other bytes, so two files.
    {"NFD", "Cafe\xCC\x81.txt", false},
    {"NFC", "Caf\xC3\xA9.txt", true},
    {"CJK folder", "\xE6\x96\x87\xE4\xBB\xB6/inner.txt", false},  // 文件/inner.txt
    {"250-byte UTF-8", kLongGreek, false},
    {"250-byte Latin-1", kLongLatin, false},  // beyond the old wire's 240-byte requests
    {"case", "README.txt", true},
    {"case", "Readme.txt", true},
    {"Windows-refused", "CON", true},
    {"Windows-refused", "trailing dot.", true},
    {"Windows-refused", "a:b.txt", true},
};

class Utf8Names : public SyncPairTest {
  public:
    ClientAccount Account() const { return {port_, kGlobalKey, kProjectName, "ann", "ann-pw"}; }

    // One --once run of c; 0 when its cycle succeeded. Its log is kept.
    int Run(ClientProcess& c, const std::vector<std::string>& options = {}) {
        const int code = c.RunOnce(options);
        log_ += c.Log();
        return code;
    }
    // A run that changes files on the server, and the scan the server makes after its log-out.
    bool RunAndAwaitScan(ClientProcess& c) {
        const int scans = Count(ServerLog(), "scan successful");
        return Run(c) == 0 &&
               Eventually([&] { return Count(ServerLog(), "scan successful") > scans; }, 30000);
    }
    // The side that changed files, then the other, then the first again (which sees its own
    // steps in a listing only then).
    bool Converge(ClientProcess& changed, ClientProcess& other) {
        return RunAndAwaitScan(changed) && Run(other) == 0 && Run(changed) == 0;
    }

    static Tree Files(const ClientProcess& c) { return SyncPairTest::Files(c.Root(), false); }
    static void Put(const ClientProcess& c, const std::string& rel, const std::string& content,
                    platform::FileTime time) {
        SyncPairTest::Put(c.Root() + "/" + rel, content, time);
    }

    static Tree Expected(const std::string& prefix, const std::string& content, bool oldWireOnly) {
        Tree tree;
        for (const Name& n : kNames) {
            if (!oldWireOnly || n.oldWire) {
                tree[prefix + n.path] = content + n.kind;
            }
        }
        return tree;
    }

    std::string log_;
};

TEST_F(Utf8Names, TwoOwnClientsConvergeAndAnOldWireClientSeesOnlyWhatItsWireCarries) {
    ClientProcess& a = client_;
    ClientProcess b(Account());
    ClientProcess older(Account());
    older.WriteConfig("<OlderServer>TRUE</OlderServer>");
    ASSERT_TRUE(StartPair());

    // Created on one side, they reach the server and the other client byte for byte.
    for (const Name& n : kNames) {
        Put(a, n.path, std::string("new ") + n.kind, kT0);
    }
    ASSERT_TRUE(Converge(a, b)) << log_;
    const Tree created = Expected("", "new ", false);
    EXPECT_EQ(ServerTree(), created);
    EXPECT_EQ(Files(a), created);
    EXPECT_EQ(Files(b), created);

    // The old wire lists only what it carries; what it cannot see it neither fetches nor
    // deletes, on either side, cycle after cycle.
    for (int cycle = 0; cycle < 2; ++cycle) {
        ASSERT_EQ(Run(older), 0) << log_;
    }
    EXPECT_EQ(Files(older), Expected("", "new ", true));
    EXPECT_EQ(ServerTree(), created);
    EXPECT_NE(Logbook().find("left out of the old wire's scan results"), std::string::npos);

    // Changed on the other side.
    for (const Name& n : kNames) {
        Put(b, n.path, std::string("changed ") + n.kind, kT0 + kHour);
    }
    ASSERT_TRUE(Converge(b, a)) << log_;
    const Tree changed = Expected("", "changed ", false);
    EXPECT_EQ(ServerTree(), changed);
    EXPECT_EQ(Files(a), changed);
    EXPECT_EQ(Files(b), changed);
    ASSERT_EQ(Run(older), 0) << log_;
    EXPECT_EQ(Files(older), Expected("", "changed ", true));

    // Renamed (moved into a folder) on the first side.
    for (const Name& n : kNames) {
        std::filesystem::create_directories(
            std::filesystem::path(a.Root() + "/moved/" + n.path).parent_path());
        std::filesystem::rename(a.Root() + "/" + n.path, a.Root() + "/moved/" + n.path);
    }
    std::filesystem::remove(a.Root() + "/\xE6\x96\x87\xE4\xBB\xB6");
    ASSERT_TRUE(Converge(a, b)) << log_;
    const Tree moved = Expected("moved/", "changed ", false);
    EXPECT_EQ(ServerTree(), moved);
    EXPECT_EQ(Files(a), moved);
    EXPECT_EQ(Files(b), moved);

    // Deleted on the other side.
    std::filesystem::remove_all(b.Root() + "/moved");
    ASSERT_TRUE(Converge(b, a)) << log_;
    EXPECT_EQ(ServerTree(), Tree{});
    EXPECT_EQ(Files(a), Tree{});
    EXPECT_EQ(Files(b), Tree{});
    EXPECT_EQ(SyncPairTest::Count(log_, "cannot be synchronised and is left out"), 0) << log_;
    if (HasFailure()) {
        ADD_FAILURE() << "clients:\n" << log_ << "\nserver:\n" << ServerLog();
    }
}

TEST_F(Utf8Names, AClientWithAnOldWireHistoryMovesOnlyWhatItCouldNotSeeBefore) {
    ClientProcess& c = client_;
    c.WriteConfig("<OlderServer>TRUE</OlderServer>");
    // Both sides hold every name; some only one side holds.
    for (const Name& n : kNames) {
        PutServer(n.path, std::string("same ") + n.kind, kT0);
        Put(c, n.path, std::string("same ") + n.kind, kT0);
    }
    PutServer("server/\xCE\xB2.txt", "only on the server", kT0);  // β
    Put(c, "here/\xE6\x97\xA5.txt", "only here", kT0);            // 日
    Put(c,
        "here/Gr\xC3\xBC\xC3\x9F"
        "e.txt",
        "latin-1 only here", kT0);  // travels on both
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(Run(c), 0) << log_;
    ASSERT_EQ(Run(c), 0) << log_;
    ASSERT_NE(ServerFile("here/Gr\xC3\xBC\xC3\x9F"
                         "e.txt"),
              std::nullopt)
        << log_;
    EXPECT_EQ(ServerFile("here/\xE6\x97\xA5.txt"), std::nullopt);

    // Switched: the plan of the first cycle holds exactly what the old wire could not carry.
    c.WriteConfig("");
    log_.clear();
    ASSERT_EQ(Run(c, {"--dry-run"}), 0) << log_;
    EXPECT_NE(log_.find("download server\\\xCE\xB2.txt"), std::string::npos) << log_;
    EXPECT_NE(log_.find("upload here\\\xE6\x97\xA5.txt"), std::string::npos) << log_;
    EXPECT_NE(log_.find("1 to download, 1 to upload, 0 to delete here, 0 to delete on server"),
              std::string::npos)
        << log_;

    ASSERT_TRUE(RunAndAwaitScan(c)) << log_;
    // A second cycle has nothing left to do.
    log_.clear();
    ASSERT_EQ(Run(c, {"--dry-run"}), 0) << log_;
    EXPECT_NE(log_.find("0 to download, 0 to upload, 0 to delete here, 0 to delete on server"),
              std::string::npos)
        << log_;
    EXPECT_EQ(ServerTree(), ClientTree());
    EXPECT_EQ(ClientFile("server/\xCE\xB2.txt"), "only on the server");
    EXPECT_EQ(ServerFile("here/\xE6\x97\xA5.txt"), "only here");
    for (const Name& n : kNames) {
        EXPECT_EQ(ClientFile(n.path), std::string("same ") + n.kind) << n.kind;
    }

    // And back to the old wire: the names it cannot carry are neither deleted nor fetched.
    c.WriteConfig("<OlderServer>TRUE</OlderServer>");
    const Tree before = ServerTree();
    log_.clear();
    ASSERT_EQ(Run(c, {"--dry-run"}), 0) << log_;
    EXPECT_NE(log_.find("0 to download, 0 to upload, 0 to delete here, 0 to delete on server"),
              std::string::npos)
        << log_;
    ASSERT_EQ(Run(c), 0) << log_;
    ASSERT_EQ(Run(c), 0) << log_;
    EXPECT_EQ(ServerTree(), before);
    EXPECT_EQ(ClientTree(), before);
    if (HasFailure()) {
        ADD_FAILURE() << "client:\n" << log_ << "\nserver:\n" << ServerLog();
    }
}

}  // namespace
}  // namespace quillbox::test
