// Which changes in a project's tree start a cycle: the "~" names, the filters, and the
// project's own steps during its cycle, including the temporary names and folders they make.
#include "client/live/ProjectChanges.h"

#include <gtest/gtest.h>

namespace quillbox::client {
namespace {

TEST(ProjectChangesTest, SystemNamesAndFilteredNamesDoNotMatter) {
    const ProjectChanges c("\\srv\\p\\", {"Temp"}, {".bak"});
    EXPECT_EQ(c.Root(), "/srv/p");
    struct Row {
        std::string folder, name;
        bool isFolder, matters;
    };
    const std::vector<Row> rows = {
        {"/srv/p", "a.txt", false, true},
        {"/srv/p/Docs/Deep", "a.txt", false, true},
        {"/srv/p", "~$a.docx", false, false},  // the system's and the editors' own
        {"/srv/p/Docs", "~RootRights.xml", false, false},
        {"/srv/p", "~Folder", true, true},      // a folder of such a name is walked like any
        {"/srv/p", "a.bak.txt", false, false},  // file filter: a piece of the name
        {"/srv/p", "a.BAK", false, true},
        {"/srv/p", "Temp", true, false},              // folder filter: the folder itself
        {"/srv/p/Docs/Temp", "x.txt", false, false},  // and anything below it
        {"/srv/p/Docs/temp", "x.txt", false, true},
        {"/srv/p", "Temp.txt", false, true},
        {"/srv/other", "a.txt", false, false},  // outside the root
        {"/srv/pp", "a.txt", false, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(c.Matters(r.folder, r.name, r.isFolder), r.matters) << r.folder << " " << r.name;
    }
    EXPECT_EQ(c.Relative("/srv/p"), "RootFolder");
    EXPECT_EQ(c.Relative("/srv/p/Docs/Deep"), "Docs\\Deep");
    EXPECT_EQ(c.Relative("/srv/pp"), "");
}

TEST(ProjectChangesTest, TheCyclesOwnStepsAreKnownUntilForgotten) {
    ProjectChanges c("/srv/p", {}, {});
    c.NoteOwnStep("RootFolder", "a.txt");
    c.NoteOwnStep("N1\\N2", "b.txt");
    struct Row {
        std::string folder, name;
        bool isFolder, own;
    };
    const std::vector<Row> rows = {
        {"/srv/p", "a.txt", false, true},
        {"/srv/p", "a.txt.part", false, true},  // written beside it first, then renamed
        {"/srv/p", "a.txt.old.part", false, true},
        {"/srv/p", "a.txtx", false, false},
        {"/srv/p/N1", "N2\\b.txt", false, false},  // a name with a backslash is no path
        {"/srv/p", "a", false, false},
        {"/srv/p", "b.txt", false, false},  // another folder's file
        {"/srv/p/N1/N2", "b.txt", false, true},
        {"/srv/p/N1", "b.txt", false, false},
        {"/srv/p", "N1", true, true},  // the levels a new file's folder needs
        {"/srv/p/N1", "N2", true, true},
        {"/srv/p/N1/N2", "N3", true, false},
        {"/srv/p", "N2", true, false},
        {"/srv/p", "a.txt", true, false},  // a folder of that name is not the step's
    };
    for (const Row& r : rows) {
        EXPECT_EQ(c.IsOwn(r.folder, r.name, r.isFolder), r.own) << r.folder << " " << r.name;
    }
    c.ForgetOwnSteps();
    EXPECT_FALSE(c.IsOwn("/srv/p", "a.txt", false));
    EXPECT_FALSE(c.IsOwn("/srv/p", "N1", true));
}

}  // namespace
}  // namespace quillbox::client
