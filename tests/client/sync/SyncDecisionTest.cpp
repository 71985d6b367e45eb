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
    std::vector<std::string> unlisted;
};

using Steps = std::vector<std::pair<std::string, SyncStep>>;

// "folder\file" -> step, per phase (FolderDone left out).
struct Decided {
    Steps serverFiles, clientFiles;
    std::map<std::string, std::uint64_t> times;
    std::vector<std::string> conflicts;  // "folder\file" of the steps marked as conflicts
    std::vector<std::string> olders;     // ... and of those won by a side with the older time
    bool serverBeforeRead = false, clientBeforeRead = false;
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
        ScanResultIndex s = Load("s.xml", in.server), c = Load("c.xml", in.client);
        // The results before are read from their files as the worker reads them: on demand.
        if (in.serverBefore) {
            EXPECT_TRUE(support::WriteScanResult(dir_ / "sb.xml", *in.serverBefore));
        }
        if (in.clientBefore) {
            EXPECT_TRUE(support::WriteScanResult(dir_ / "cb.xml", *in.clientBefore));
        }
        LazyScanResult sb(in.serverBefore ? dir_ / "sb.xml" : dir_ / "missing.xml",
                          ScanResultIndex::Lookups::Names);
        LazyScanResult cb(in.clientBefore ? dir_ / "cb.xml" : dir_ / "missing.xml",
                          ScanResultIndex::Lookups::Times);
        SyncPlan plan =
            DecideSync({s, c, &sb, &cb, in.folderFilters, in.fileFilters, &in.unlisted});
        Decided out;
        auto take = [&](const std::vector<SyncAction>& actions, Steps& into, const char* phase) {
            for (const SyncAction& a : actions) {
                if (a.step != SyncStep::FolderDone) {
                    const std::string key = std::string(a.folder) + "\\" + std::string(a.file);
                    into.emplace_back(key, a.step);
                    if (a.conflict) {
                        out.conflicts.push_back(key);
                    }
                    if (a.older) {
                        out.olders.push_back(key);
                    }
                    out.times[phase + key] = a.time;
                }
            }
        };
        take(plan.serverFiles, out.serverFiles, "1:");
        take(plan.clientFiles, out.clientFiles, "2:");
        out.serverBeforeRead = sb.Asked();
        out.clientBeforeRead = cb.Asked();
        return out;
    }
    quillbox::test::TempDir dir_;
};

TEST_F(SyncDecisionTest, ServerFilesFollowTheTableInOrder) {
    Inputs in;
    in.server = {{"A",
                  {F("same", T), F("newer", T + 10), F("older_w", T - 10, true),
                   F("older_r", T - 10, false), F("gone_local", T), F("brand_new", T)}}};
    in.client = {{"A", {F("same", T), F("newer", T), F("older_w", T), F("older_r", T)}}};
    in.clientBefore = Docs{{"A", {F("gone_local", T)}}};
    in.serverBefore = Docs{};
    Decided d = Decide(in);
    // Files with nothing to do are not in the plan.
    EXPECT_EQ(d.serverFiles, (Steps{{"A\\newer", SyncStep::Download},
                                    {"A\\older_w", SyncStep::Upload},
                                    {"A\\older_r", SyncStep::NoWriteAccess},
                                    {"A\\gone_local", SyncStep::DeleteOnServer},
                                    {"A\\brand_new", SyncStep::DownloadNew}}));
    EXPECT_EQ(d.times["1:A\\newer"], T + 10);  // downloads carry the server's time
    EXPECT_EQ(d.times["1:A\\older_w"], T);     // uploads the client's
    EXPECT_TRUE(d.clientFiles.empty());
}

// A deletion travels only while the surviving copy still has the time of the last
// synchronisation (the time in C'); otherwise the changed copy wins and travels back.
TEST_F(SyncDecisionTest, ADeletionTravelsOnlyWhileTheOtherCopyIsUnchanged) {
    struct Row {
        const char* situation;
        std::uint64_t now;     // the surviving copy's time now
        std::uint64_t before;  // its time in C'
        bool write;            // Write of the server folder
        SyncStep phase1;       // deleted locally: what happens to the server's copy
        SyncStep phase2;       // deleted on the server: what happens to the local copy
    };
    const Row rows[] = {
        {"unchanged since", T, T, true, SyncStep::DeleteOnServer, SyncStep::DeleteLocally},
        {"changed since", T + 5, T, true, SyncStep::RestoreChanged, SyncStep::ResendChanged},
        {"older than before", T - 5, T, true, SyncStep::RestoreChanged, SyncStep::ResendChanged},
        {"unchanged, read-only", T, T, false, SyncStep::RestoreReadOnly, SyncStep::DeleteLocally},
        {"changed, read-only", T + 5, T, false, SyncStep::RestoreChanged,
         SyncStep::NoWriteAccessNew},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.situation);
        // Phase 1: gone locally, the server still has it.
        Inputs gone;
        gone.server = {{"A", {F("f", r.now, r.write)}}};
        gone.client = {};
        gone.clientBefore = Docs{{"A", {F("f", r.before)}}};
        gone.serverBefore = Docs{{"A", {F("f", r.before, r.write)}}};
        Decided d = Decide(gone);
        EXPECT_EQ(d.serverFiles, (Steps{{"A\\f", r.phase1}}));
        EXPECT_EQ(d.times["1:A\\f"], r.now);
        // Phase 2: gone on the server, the local copy is still here; the server's folder keeps
        // another file that carries its Write.
        Inputs deleted;
        deleted.server = {{"A", {F("other", T, r.write)}}};
        deleted.client = {{"A", {F("other", T), F("f", r.now)}}};
        deleted.serverBefore = Docs{{"A", {F("other", T, r.write), F("f", r.before, r.write)}}};
        deleted.clientBefore = Docs{{"A", {F("other", T), F("f", r.before)}}};
        d = Decide(deleted);
        EXPECT_EQ(d.clientFiles, (Steps{{"A\\f", r.phase2}}));
    }
}

TEST_F(SyncDecisionTest, ClientFilesFollowTheTableInOrder) {
    Inputs in;
    in.server = {{"A", {F("both", T)}}, FolderRow{"Hidden", {}, true}, {"R", {F("x", T, false)}}};
    in.serverBefore = Docs{{"A", {F("gone_server", T)}}, {"Hidden", {F("was_seen", T)}}};
    in.clientBefore = Docs{{"A", {F("gone_server", T + 5)}}, {"Hidden", {F("was_seen", T)}}};
    in.client = {{"A", {F("both", T), F("gone_server", T + 5), F("new_local", T)}},
                 {"Hidden", {F("was_seen", T), F("new_hidden", T)}},
                 {"R", {F("x", T), F("new_readonly", T)}},
                 {"R\\Sub", {F("new_below_readonly", T)}},
                 {"Elsewhere", {F("new_unknown", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.clientFiles, (Steps{{"A\\gone_server", SyncStep::DeleteLocally},
                                    {"A\\new_local", SyncStep::Upload},
                                    {"Hidden\\was_seen", SyncStep::DeleteLocally},
                                    {"Hidden\\new_hidden", SyncStep::FolderBlocked},
                                    // Write comes from the folder's files, else its ancestor's
                                    {"R\\new_readonly", SyncStep::NoWriteAccessNew},
                                    {"R\\Sub\\new_below_readonly", SyncStep::NoWriteAccessNew},
                                    {"Elsewhere\\new_unknown", SyncStep::Upload}}));
    EXPECT_TRUE(d.serverFiles.empty());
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

TEST_F(SyncDecisionTest, WithoutCPrimeADeletionOnTheServerIsNotCarriedLocally) {
    Inputs in;
    in.server = {{"A", {F("other", T)}}};
    in.serverBefore = Docs{{"A", {F("other", T), F("f", T)}}};
    in.client = {{"A", {F("other", T), F("f", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.clientFiles, (Steps{{"A\\f", SyncStep::ResendChanged}}));
}

TEST_F(SyncDecisionTest, TheResultsBeforeAreReadOnlyWhenAFileIsMissingOnOneSide) {
    Inputs same;
    same.server = {{"A", {F("f", T)}}};
    same.client = {{"A", {F("f", T + 1)}}};
    same.serverBefore = Docs{{"A", {F("f", T)}}};
    same.clientBefore = Docs{{"A", {F("f", T)}}};
    Decided d = Decide(same);
    EXPECT_TRUE(d.clientFiles.empty());
    EXPECT_EQ(d.serverFiles, (Steps{{"A\\f", SyncStep::Upload}}));
    EXPECT_FALSE(d.serverBeforeRead);
    // C' tells whether both sides changed a file whose times differ.
    EXPECT_TRUE(d.clientBeforeRead);
    Inputs unchanged;
    unchanged.server = unchanged.client = {{"A", {F("f", T)}}};
    unchanged.serverBefore = unchanged.clientBefore = Docs{{"A", {F("f", T)}}};
    d = Decide(unchanged);
    EXPECT_FALSE(d.serverBeforeRead);
    EXPECT_FALSE(d.clientBeforeRead);
    Inputs missingHere = same;
    missingHere.client = {};
    d = Decide(missingHere);
    EXPECT_FALSE(d.serverBeforeRead);
    EXPECT_TRUE(d.clientBeforeRead);
    Inputs missingThere = same;
    missingThere.server = {};
    d = Decide(missingThere);
    EXPECT_TRUE(d.serverBeforeRead);
}

TEST_F(SyncDecisionTest, AFileChangedOnBothSidesIsAConflictWhicheverIsNewer) {
    Inputs in;
    in.server = {{"A",
                  {F("both_server_newer", T + 20), F("both_local_newer", T + 10),
                   F("server_only", T + 10), F("local_only", T), F("never_synced", T + 5)}}};
    in.client = {{"A",
                  {F("both_server_newer", T + 10), F("both_local_newer", T + 20),
                   F("server_only", T), F("local_only", T + 10), F("never_synced", T)}}};
    in.serverBefore = in.clientBefore = Docs{{"A",
                                              {F("both_server_newer", T), F("both_local_newer", T),
                                               F("server_only", T), F("local_only", T)}}};
    const Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"A\\both_server_newer", SyncStep::Download},
                                    {"A\\both_local_newer", SyncStep::Upload},
                                    {"A\\server_only", SyncStep::Download},
                                    {"A\\local_only", SyncStep::Upload},
                                    {"A\\never_synced", SyncStep::Download}}));
    EXPECT_EQ(d.conflicts,
              (std::vector<std::string>{"A\\both_server_newer", "A\\both_local_newer"}));
}

// Which side changed since the last synchronisation decides, not which time is newer: a file
// moved, copied or unpacked with an older time over the synchronised one wins on its side alone.
TEST_F(SyncDecisionTest, TheSideThatChangedWinsWhicheverWayItsTimeMoved) {
    struct Row {
        const char* situation;
        std::uint64_t server, client;
        std::optional<std::uint64_t> before;  // the time in C'
        bool write;
        SyncStep step;
        bool conflict, older;
        std::uint64_t time;  // the step carries
    };
    const Row rows[] = {
        {"older copy put on the server", T - 50, T, T, true, SyncStep::Download, false, true,
         T - 50},
        {"older copy put here", T, T - 50, T, true, SyncStep::Upload, false, true, T - 50},
        {"older copy here, read-only there", T, T - 50, T, false, SyncStep::NoWriteAccess, false,
         true, T},
        {"newer copy on the server", T + 50, T, T, true, SyncStep::Download, false, false, T + 50},
        {"both changed, the older here", T + 9, T - 50, T, true, SyncStep::Download, true, false,
         T + 9},
        {"both changed, both older", T - 9, T - 50, T, true, SyncStep::Download, true, false,
         T - 9},
        {"never synchronised: newer wins", T - 50, T, std::nullopt, true, SyncStep::Upload, false,
         false, T},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.situation);
        Inputs in;
        in.server = {{"A", {F("f", r.server, r.write)}}};
        in.client = {{"A", {F("f", r.client)}}};
        in.serverBefore = Docs{{"A", {F("f", r.before.value_or(T), r.write)}}};
        if (r.before) {
            in.clientBefore = Docs{{"A", {F("f", *r.before)}}};
        }
        Decided d = Decide(in);
        ASSERT_EQ(d.serverFiles, (Steps{{"A\\f", r.step}}));
        EXPECT_EQ(d.conflicts.size(), r.conflict ? 1u : 0u);
        EXPECT_EQ(d.olders.size(), r.older ? 1u : 0u);
        EXPECT_EQ(d.times["1:A\\f"], r.time);
        EXPECT_TRUE(d.clientFiles.empty());
    }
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
                                    {"A\\top2", SyncStep::Upload}}));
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

TEST_F(SyncDecisionTest, AnUnlistedLocalFolderIsLeftOutOfBothPhasesWithEverythingBelow) {
    Inputs in;
    in.unlisted = {"Locked"};
    in.server = {{"Locked", {F("changed", T + 9), F("new", T)}},
                 {"Locked\\Deep", {F("d", T)}},
                 {"LockedNot", {F("n", T)}}};
    // The scan kept the entries the folder had; nothing of them moves either way.
    in.client = {{"Locked", {F("changed", T), F("gone_server", T)}}};
    in.serverBefore = Docs{{"Locked", {F("gone_server", T)}}};
    in.clientBefore =
        Docs{{"Locked", {F("changed", T), F("gone_server", T)}}, {"Locked\\Deep", {F("d", T)}}};
    Decided d = Decide(in);
    EXPECT_EQ(d.serverFiles, (Steps{{"LockedNot\\n", SyncStep::DownloadNew}}));
    EXPECT_TRUE(d.clientFiles.empty());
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
    EXPECT_TRUE(d.clientFiles.empty());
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
