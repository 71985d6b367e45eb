// What keeps the client from deleting by mistake, shown with the real server and the real
// client: a root that lost its marker (its files moved away, as an unmounted disk looks), the
// deletion guard refusing a plan until it is allowed once, and the preview of a plan that the
// next real cycle then carries out, both trees and the client's results unchanged by it.
#include <gtest/gtest.h>

#include <sstream>

#include "SyncPair.h"

namespace quillbox::test {
namespace {

constexpr platform::FileTime kT0 = 133'000'000'000'000'000ULL;  // 2022
constexpr platform::FileTime kHour = 36'000'000'000ULL;

class DeletionSafeguards : public SyncPairTest {
  protected:
    // The lines of the preview in a client's output (its log lines carry a time stamp).
    static std::vector<std::string> PreviewLines(const std::string& output) {
        std::vector<std::string> lines;
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("  ") || line.starts_with("Project '")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The client's results and status: what decides and shows the next cycle.
    Tree ClientState() const {
        Tree state;
        for (const char* name : {"Scanresult_Alpha.xml", "Scanresult_Alpha.xml.old",
                                 "Server_Alpha.xml", "Server_Alpha.xml.old", "Status_Alpha.txt",
                                 "Synchronised_Alpha.txt", "QuillboxClient.xml"}) {
            state[name] =
                Content(client_.Dir() / (std::string("Config/") + name)).value_or("<none>");
        }
        return state;
    }
    void Explain() {
        if (HasFailure()) {
            ADD_FAILURE() << "client:\n" << ClientLog() << "\nserver:\n" << ServerLog();
        }
    }
};

TEST_F(DeletionSafeguards, AnEmptiedRootWithoutItsMarkerDeletesNothingOnTheServer) {
    PutServer("a.txt", "a", kT0);
    PutServer("Docs/b.txt", "b", kT0);
    PutClient("c.txt", "c", kT0);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0);
    ASSERT_TRUE(Rescan());
    const Tree synchronised{{"a.txt", "a"}, {"Docs/b.txt", "b"}, {"c.txt", "c"}};
    ASSERT_EQ(ServerTree(), synchronised);
    EXPECT_TRUE(std::filesystem::is_regular_file(ClientRoot() + "/~QuillboxRoot"));

    // The disk is not mounted: the folder is there, its files are not.
    std::filesystem::rename(ClientRoot(), client_.Dir() / "away");
    std::filesystem::create_directories(ClientRoot());
    EXPECT_EQ(RunClient(), 1);
    EXPECT_EQ(ServerTree(), synchronised);
    EXPECT_EQ(ClientTree(), Tree{});  // nothing downloaded into it either
    EXPECT_NE(CurrentClientLog().find("lacks its marker ~QuillboxRoot"), std::string::npos);
    EXPECT_NE(client_.Dir().Read(MonthFile("Server Logbook")).find("touch '"), std::string::npos);

    // Mounted again: the cycles go on, and nothing was lost on either side.
    std::filesystem::remove_all(ClientRoot());
    std::filesystem::rename(client_.Dir() / "away", ClientRoot());
    EXPECT_EQ(RunClient(), 0);
    EXPECT_EQ(ServerTree(), synchronised);
    EXPECT_EQ(ClientTree(), synchronised);

    // A root without its marker that the user confirms: its deletions travel.
    std::filesystem::remove(ClientRoot() + "/c.txt");
    std::filesystem::remove(ClientRoot() + "/~QuillboxRoot");
    EXPECT_EQ(RunClient(), 1);
    EXPECT_EQ(ServerFile("c.txt"), "c");
    PutClient("~QuillboxRoot", "");
    EXPECT_EQ(RunClient(), 0);
    EXPECT_EQ(ServerFile("c.txt"), std::nullopt);

    // A missing root fails the cycle as before, without a word about the marker.
    std::filesystem::rename(ClientRoot(), client_.Dir() / "away");
    EXPECT_EQ(RunClient(), 1);
    EXPECT_NE(CurrentClientLog().find("cannot open root folder"), std::string::npos);
    EXPECT_EQ(CurrentClientLog().find("marker"), std::string::npos);
    Explain();
}

TEST_F(DeletionSafeguards, TheDeletionGuardRefusesTooManyDeletionsUntilTheyAreAllowedOnce) {
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt", "5.txt"}) {
        PutServer(std::string("Docs/") + name, name, kT0);
    }
    client_.WriteConfig("<MaxDeletionsPerCycle>2</MaxDeletionsPerCycle>");
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0);

    // Three deleted locally: more than two, refused, and again at the next cycle.
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        std::filesystem::remove(ClientRoot() + "/Docs/" + name);
    }
    EXPECT_EQ(RunClient(), 1);
    EXPECT_NE(CurrentClientLog().find("deletes 3 files on the server and 0 here"),
              std::string::npos);
    EXPECT_EQ(RunClient(), 1);
    EXPECT_EQ(ServerTree().size(), 5u);
    EXPECT_NE(client_.Dir().Read(MonthFile("Server Logbook")).find("--allow-deletions"),
              std::string::npos);

    // Allowed once: the same deletions are carried out.
    EXPECT_EQ(RunClient({"--allow-deletions"}), 0);
    EXPECT_EQ(ServerTree(), (Tree{{"Docs/4.txt", "4.txt"}, {"Docs/5.txt", "5.txt"}}));

    // The other side: three deleted on the server are refused here as well, and within the
    // limit the next cycle goes on by itself.
    ASSERT_TRUE(Rescan());
    PutServer("Docs/6.txt", "6", kT0);
    PutServer("Docs/7.txt", "7", kT0);
    ASSERT_TRUE(Rescan());
    ASSERT_EQ(RunClient(), 0);
    for (const char* name : {"4.txt", "5.txt", "6.txt"}) {
        std::filesystem::remove(ServerRoot() + "/Docs/" + name);
    }
    ASSERT_TRUE(Rescan());
    EXPECT_EQ(RunClient(), 1);
    EXPECT_NE(CurrentClientLog().find("deletes 0 files on the server and 3 here"),
              std::string::npos);
    EXPECT_EQ(ClientTree().size(), 4u);
    client_.WriteConfig("<MaxDeletionsPerCycle>75%</MaxDeletionsPerCycle>");
    EXPECT_EQ(RunClient(), 0);
    EXPECT_EQ(ClientTree(), (Tree{{"Docs/7.txt", "7"}}));
    Explain();
}

TEST_F(DeletionSafeguards, ThePreviewPrintsThePlanThatTheNextCycleCarriesOut) {
    PutServer("same.txt", "same", kT0);
    PutServer("Docs/server-changes.txt", "s1", kT0);
    PutServer("Docs/client-changes.txt", "c1", kT0);
    PutServer("Docs/client-deletes.txt", "cd", kT0);
    PutServer("Docs/server-deletes.txt", "sd", kT0);
    ASSERT_TRUE(StartPair());
    ASSERT_EQ(RunClient(), 0);
    ASSERT_TRUE(Rescan());

    PutServer("Docs/server-changes.txt", "s2", kT0 + kHour);
    PutServer("New/on-server.txt", "n", kT0);
    std::filesystem::remove(ServerRoot() + "/Docs/server-deletes.txt");
    ASSERT_TRUE(Rescan());
    PutClient("Docs/client-changes.txt", "c2", kT0 + kHour);
    PutClient("here.txt", "h", kT0);
    std::filesystem::remove(ClientRoot() + "/Docs/client-deletes.txt");

    const Tree server = ServerTree(), client = ClientTree(), state = ClientState();
    // What a running client is transferring stays where it is.
    client_.Dir().Write("Temp/Alpha.zip", "a transfer of the running client");
    ASSERT_EQ(RunClient({"--dry-run"}), 0);
    const std::vector<std::string> plan{
        "Project 'Alpha': the plan of the next cycle (nothing is changed)",
        "  download Docs\\server-changes.txt",
        "  delete on server Docs\\client-deletes.txt",
        "  upload Docs\\client-changes.txt",
        "  download New\\on-server.txt (new on server)",
        "  delete here Docs\\server-deletes.txt",
        "  upload RootFolder\\here.txt",
        "Project 'Alpha': 2 to download, 2 to upload, 1 to delete here, 1 to delete on server, "
        "0 skipped"};
    std::vector<std::string> printed = PreviewLines(CurrentClientLog());
    // Each phase in the order of the server's and the client's results; compared as sets per
    // kind, since the order of a folder's files is the listing order of its disk.
    std::sort(printed.begin() + 1, printed.end() - 1);
    std::vector<std::string> expected = plan;
    std::sort(expected.begin() + 1, expected.end() - 1);
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(ServerTree(), server);
    EXPECT_EQ(ClientTree(), client);
    EXPECT_EQ(ClientState(), state);
    EXPECT_EQ(ClientSystemFiles(), Tree{});
    EXPECT_EQ(Files(client_.Dir() / "Temp", false),
              (Tree{{"Alpha.zip", "a transfer of the running client"}}));

    // The real cycle does exactly that.
    ASSERT_EQ(RunClient(), 0);
    const Tree after{{"same.txt", "same"},
                     {"Docs/server-changes.txt", "s2"},
                     {"Docs/client-changes.txt", "c2"},
                     {"New/on-server.txt", "n"},
                     {"here.txt", "h"}};
    EXPECT_EQ(ServerTree(), after);
    EXPECT_EQ(ClientTree(), after);
    ASSERT_TRUE(Rescan());
    ASSERT_EQ(RunClient({"--dry-run"}), 0);
    EXPECT_NE(CurrentClientLog().find("  nothing to do\n"), std::string::npos);
    Explain();
}

}  // namespace
}  // namespace quillbox::test
