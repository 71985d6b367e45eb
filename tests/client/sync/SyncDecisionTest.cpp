// The decision over the four scan results, case by case, in both phases.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "client/sync/SyncDecision.h"
#include "support/TempDir.h"
#include "tests/client/ClientTestSupport.h"

namespace quillbox::client {
namespace {

using support::F;
using support::FileRow;
using support::FolderRow;
using Docs = std::vector<FolderRow>;

constexpr std::uint64_t T = 133000000000000000ull;  // some file time

struct Inputs {
    Docs server, client;
    std::optional<Docs> serverBefore, clientBefore;
    std::vector<std::string> folderFilters, fileFilters;
};

// "folder\file" -> step, per phase (FolderDone left out).
struct Decided {
    std::vector<std::pair<std::string, SyncStep>> serverFiles, clientFiles;
    std::map<std::string, std::uint64_t> times;
};

class SyncDecisionTest : public ::testing::Test {
  protected:
    ScanResultIndex Load(const std::string& name, const Docs& docs) {
        const std::string path = dir_ / name;
        EXPECT_TRUE(support::WriteScanResult(path, docs));
        ScanResultIndex index;
        EXPECT_TRUE(index.Load(path));
        return index;
    }
    Decided Decide(const Inputs& in) {
        ScanResultIndex s = Load("s.xml", in.server), c = Load("c.xml", in.client), sb, cb;
        if (in.serverBefore) {
            sb = Load("sb.xml", *in.serverBefore);
        }
        if (in.clientBefore) {
            cb = Load("cb.xml", *in.clientBefore);
        }
        SyncPlan plan =
            DecideSync({s, c, in.serverBefore ? &sb : nullptr, in.clientBefore ? &cb : nullptr,
                        in.folderFilters, in.fileFilters});
        Decided out;
        auto take = [&](const std::vector<SyncAction>& actions, auto& into, const char* phase) {
            for (const SyncAction& a : actions) {
                if (a.step != SyncStep::FolderDone) {
                    const std::string key = std::string(a.folder) + "\\" + std::string(a.file);
                    into.emplace_back(key, a.step);
                    out.times[phase + key] = a.time;
                }
            }
        };
        take(plan.serverFiles, out.serverFiles, "1:");
        take(plan.clientFiles, out.clientFiles, "2:");
        return out;
    }
    quillbox::test::TempDir dir_;
};

using Steps = std::vector<std::pair<std::string, SyncStep>>;

TEST_F(SyncDecisionTest, ServerFilesFollowTheTableInOrder) {
    Inputs in;
    in.server = {{"A",
                  {F("same", T), F("newer", T + 10), F("older_w", T - 10, true),
                   F("older_r", T - 10, false), F("gone_local", T + 99), F("brand_new", T)}}};
    in.client = {{"A", {F("same", T), F("newer", T), F("older_w", T), F("older_r", T)}}};
    in.clientBefore = Docs{{"A", {F("gone_local", T)}}};
    in.serverBefore = Docs{};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"A\\same", SyncStep::Nothing},
                                    {"A\\newer", SyncStep::Download},
                                    {"A\\older_w", SyncStep::Upload},
                                    {"A\\older_r", SyncStep::NoWriteAccess},
                                    // deleted locally, even though the server's copy is newer
                                    {"A\\gone_local", SyncStep::DeleteOnServer},
                                    {"A\\brand_new", SyncStep::DownloadNew}}));
    EXPECT_EQ(d.times["1:A\\newer"], T + 10);  // downloads carry the server's time
    EXPECT_EQ(d.times["1:A\\older_w"], T);     // uploads the client's
}

TEST_F(SyncDecisionTest, ClientFilesFollowTheTableInOrder) {
    Inputs in;
    in.server = {{"A", {F("both", T)}}, FolderRow{"Hidden", {}, true}};
    in.serverBefore = Docs{{"A", {F("gone_server", T)}}, {"Hidden", {F("was_seen", T)}}};
    in.client = {{"A", {F("both", T), F("gone_server", T + 5), F("new_local", T)}},
                 {"Hidden", {F("was_seen", T), F("new_hidden", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.clientFiles, (Steps{{"A\\both", SyncStep::Nothing},
                                    // deleted on the server, also when changed here meanwhile
                                    {"A\\gone_server", SyncStep::DeleteLocally},
                                    {"A\\new_local", SyncStep::Upload},
                                    {"Hidden\\was_seen", SyncStep::DeleteLocally},
                                    {"Hidden\\new_hidden", SyncStep::FolderBlocked}}));
    EXPECT_EQ(d.serverFiles, (Steps{{"A\\both", SyncStep::Nothing}}));
}

TEST_F(SyncDecisionTest, TheFirstCycleDeletesNothingAndCopiesEverythingMissing) {
    Inputs in;
    in.server = {{"RootFolder", {F("s.txt", T)}}, FolderRow{"Hidden", {}, true}};
    in.client = {{"RootFolder", {F("c.txt", T)}}, {"Hidden", {F("h.txt", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"RootFolder\\s.txt", SyncStep::DownloadNew}}));
    EXPECT_EQ(d.clientFiles, (Steps{{"RootFolder\\c.txt", SyncStep::Upload},
                                    {"Hidden\\h.txt", SyncStep::Upload}}));
}

TEST_F(SyncDecisionTest, TimesCompareAsUnsignedSixtyFourBitNumbersAndOnlyTimesCount) {
    const std::uint64_t hiBigLoSmall = (std::uint64_t{5} << 32) | 1u;
    const std::uint64_t hiSmallLoBig = (std::uint64_t{4} << 32) | 0xFFFFFFF0u;
    const std::uint64_t topA = (std::uint64_t{4} << 32) | 0x80000001u;
    const std::uint64_t topB = (std::uint64_t{4} << 32) | 0x80000002u;
    Inputs in;
    in.server = {{"A",
                  {F("hi", hiBigLoSmall), F("lo", hiSmallLoBig), F("top", topB), F("top2", topA),
                   F("sizes", T)}}};
    in.client = {{"A",
                  {F("hi", hiSmallLoBig), F("lo", hiBigLoSmall), F("top", topA), F("top2", topB),
                   F("sizes", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"A\\hi", SyncStep::Download},
                                    {"A\\lo", SyncStep::Upload},
                                    {"A\\top", SyncStep::Download},
                                    {"A\\top2", SyncStep::Upload},
                                    {"A\\sizes", SyncStep::Nothing}}));
}

TEST_F(SyncDecisionTest, FiltersAndSystemNamesLeaveServerFilesAlone) {
    Inputs in;
    in.folderFilters = {"Temp"};
    in.fileFilters = {".bak"};
    in.server = {{"Temp\\Sub", {F("a", T)}},
                 {"A\\Temp", {F("b", T)}},
                 {"ATemp", {F("c", T)}},
                 {"RootFolder", {F("x.bak", T), F("~RootRights.xml", T), F("y", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"ATemp\\c", SyncStep::DownloadNew},
                                    {"RootFolder\\y", SyncStep::DownloadNew}}));
}

TEST_F(SyncDecisionTest, NamesThatWouldLeaveTheRootAreMarkedUnsafe) {
    Inputs in;
    in.server = {{"..\\evil", {F("f", T)}},
                 {"RootFolder", {F("..", T), F("a/b", T), F("ok", T)}},
                 {"A\\..\\..\\x", {F("f", T)}},
                 {"/abs", {F("f", T)}},
                 {"C:\\x", {F("f", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"..\\evil\\f", SyncStep::UnsafeName},
                                    {"RootFolder\\..", SyncStep::UnsafeName},
                                    {"RootFolder\\a/b", SyncStep::UnsafeName},
                                    {"RootFolder\\ok", SyncStep::DownloadNew},
                                    {"A\\..\\..\\x\\f", SyncStep::UnsafeName},
                                    {"/abs\\f", SyncStep::UnsafeName},
                                    {"C:\\x\\f", SyncStep::UnsafeName}}));
}

TEST_F(SyncDecisionTest, IncompleteServerElementsEndTheirFolderWhereverTheyStand) {
    Inputs in;
    in.server = {{"A", {FileRow{"nolow", "", "1", "true"}, F("after", T)}},
                 {"B", {F("b", T), FileRow{"nohigh", "1", "", "true"}, F("after", T)}}};
    in.client = {{"A", {F("after", T - 1)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"B\\b", SyncStep::DownloadNew}}));
    // ... and in phase 2 the file is still "in S", so it is not uploaded again.
    EXPECT_EQ(d.clientFiles, (Steps{{"A\\after", SyncStep::Nothing}}));
}

TEST_F(SyncDecisionTest, AnEmptyServerResultUploadsEveryLocalFile) {
    Inputs in;
    in.client = {{"RootFolder", {F("a", T)}}, {"X", {F("b", T)}}};
    in.serverBefore = Docs{};
    in.clientBefore = Docs{};
    Decided d = Decide(in);
    EXPECT_TRUE(d.serverFiles.empty());
    EXPECT_EQ(d.clientFiles,
              (Steps{{"RootFolder\\a", SyncStep::Upload}, {"X\\b", SyncStep::Upload}}));
}

}  // namespace
}  // namespace quillbox::client
