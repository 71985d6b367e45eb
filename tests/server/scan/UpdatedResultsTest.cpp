// What an update of changed folders writes: only the results of the users whose view changed
// (the others' files stay as they are, and only the changed ones are reported), each equal to what
// a full walk writes; a result that is not the file written last is written whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Path.h"
#include "server/model/ScanResultFiles.h"
#include "server/scan/ScanProject.h"
#include "server/scan/TreeChanges.h"
#include "server/scan/UpdateChangedFolders.h"
#include "tests/server/ProjectTestSupport.h"

namespace quillbox::server {
namespace {

using test::ProjectFixture;
using test::RightsXml;

constexpr platform::FileTime kT0 = 133000000000000000ULL;

class UpdatedResultsTest : public ::testing::Test {
  protected:
    UpdatedResultsTest()
        : f_({{"ann", {"staff"}}, {"bob", {"viewers"}}}, {"staff", "viewers"}),
          scanner_(f_.Scanner()) {
        f_.Put("~RootRights.xml", RightsXml({{"staff", "true", "true"}}));
        f_.Put("~Docs.xml", RightsXml({{"staff", "true", "true"}, {"viewers", "true", "false"}}));
        f_.Put("a.txt", "a", kT0);
        f_.Put("Docs/c.txt", "c", kT0);
        f_.Put("Docs/Deep/d.txt", "d", kT0);
        f_.Put("Staff/s.txt", "ss", kT0);
        f_.Put("Staff/Inner/i.txt", "i", kT0);
        scanner_->onPublished = [this](const ScanPublication& p) { told_ = p.changedUsers; };
    }

    // Both renderings of every user's result.
    std::vector<std::string> Paths(const ServerPaths& folders) const {
        std::vector<std::string> paths;
        for (const char* user : {"ann", "bob"}) {
            paths.push_back(ScanResultPath(folders, "Demo", user));
            paths.push_back(Utf8ScanResultPath(folders, "Demo", user));
        }
        return paths;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(platform::ToNativePath(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Results() const {
        std::vector<std::string> out;
        for (const std::string& path : Paths(f_.Folders())) {
            out.push_back(Read(path));
        }
        return out;
    }
    std::vector<std::optional<platform::FileId>> Ids() const {
        std::vector<std::optional<platform::FileId>> out;
        for (const std::string& path : Paths(f_.Folders())) {
            out.push_back(platform::FileIdAt(path));
        }
        return out;
    }
    // What a full walk of the tree as it is now writes, beside the scanner's results.
    std::vector<std::string> FullWalk() {
        ServerPaths folders = f_.Folders();
        folders.config = f_.Dir() / "FullWalk";
        std::filesystem::create_directories(folders.config);
        ProjectScanner scanner(f_.Log().Target(), f_.Runtime(), folders);
        EXPECT_TRUE(ScanProject(scanner));
        std::vector<std::string> out;
        for (const std::string& path : Paths(folders)) {
            out.push_back(Read(path));
        }
        return out;
    }
    // Each change as a folder and the name of the entry in it that changed.
    UpdateOutcome Update(const std::vector<std::pair<std::string, std::string>>& noted) {
        TreeChanges changes;
        for (const auto& [folder, name] : noted) {
            changes.Note(folder, name, false);
        }
        return UpdateChangedFolders(*scanner_, changes);
    }

    ProjectFixture f_;
    std::unique_ptr<ProjectScanner> scanner_;
    std::vector<std::size_t> told_;
};

TEST_F(UpdatedResultsTest, OnlyTheResultsWhoseViewChangedAreWrittenAndReported) {
    ASSERT_TRUE(ScanProject(*scanner_));
    struct Case {
        const char* what;
        std::function<void()> edit;
        std::vector<std::pair<std::string, std::string>> noted;
        std::vector<std::size_t> changed;  // users
    };
    // The total size is in every result, so the edits keep the files' sizes.
    const std::vector<Case> cases = {
        {"a file only staff sees",
         [&] { f_.Put("Staff/s.txt", "tt", kT0 + 1); },
         {{"Staff", "s.txt"}},
         {0}},
        {"a folder before others: bob's result shows it invisible",
         [&] {
             f_.Put("Staff/A/n.txt", "n", kT0);
             f_.Put("Staff/s.txt", "t", kT0 + 1);
         },
         {{"Staff", "A"}, {"Staff", "s.txt"}},
         {0, 1}},
        {"a file both see",
         [&] { f_.Put("Docs/Deep/d.txt", "e", kT0 + 2); },
         {{"Docs\\Deep", "d.txt"}},
         {0, 1}},
        {"bob's rights",
         [&] {
             f_.Put("~Docs.xml",
                    RightsXml({{"staff", "true", "true"}, {"viewers", "true", "true"}}));
         },
         {{"", "~Docs.xml"}},
         {1}},
        {"a folder both see, gone",
         [&] { std::filesystem::remove_all(f_.RootFile("Docs/Deep")); },
         {{"Docs", "Deep"}},
         {0, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<std::optional<platform::FileId>> idsBefore = Ids();
        c.edit();
        told_ = {99};
        EXPECT_EQ(Update(c.noted), UpdateOutcome::Published) << c.what;
        EXPECT_EQ(told_, c.changed) << c.what;
        const std::vector<std::optional<platform::FileId>> ids = Ids();
        for (std::size_t u = 0; u < 2; ++u) {
            const bool changed =
                std::find(c.changed.begin(), c.changed.end(), u) != c.changed.end();
            EXPECT_EQ(f_.User(static_cast<int>(u)).utf8ScanResultChanged.load(), changed)
                << c.what << ", user " << u;
            if (!changed) {
                // Not written again: the same files.
                EXPECT_EQ(ids[u * 2], idsBefore[u * 2]) << c.what << ", user " << u;
                EXPECT_EQ(ids[u * 2 + 1], idsBefore[u * 2 + 1]) << c.what << ", user " << u;
            }
        }
        EXPECT_EQ(Results(), FullWalk()) << c.what;  // (it sets the users' flags too)
    }
}

TEST_F(UpdatedResultsTest, AResultThatIsNotTheOneWrittenIsWrittenWhole) {
    ASSERT_TRUE(ScanProject(*scanner_));
    const std::vector<std::string> paths = Paths(f_.Folders());
    // Ann's old-wire result replaced by one of the same length, bob's UTF-8 one cut short.
    const std::string annOld = Read(paths[0]);
    std::ofstream(platform::ToNativePath(paths[0]), std::ios::binary)
        << std::string(annOld.size(), 'x');
    const std::string bobUtf8 = Read(paths[3]);
    std::ofstream(platform::ToNativePath(paths[3]), std::ios::binary)
        << bobUtf8.substr(0, bobUtf8.size() / 2);

    f_.Put("Staff/s.txt", "tt", kT0 + 3);  // ann's view changes, bob's does not
    EXPECT_EQ(Update({{"Staff", "s.txt"}}), UpdateOutcome::Published);
    EXPECT_EQ(Results(), FullWalk());
}

}  // namespace
}  // namespace quillbox::server
