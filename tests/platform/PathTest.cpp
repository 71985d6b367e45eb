#include "platform/Path.h"

#include <gtest/gtest.h>

namespace quillbox::platform {
namespace {

TEST(PathTest, SeparatorsAndNativeForm) {
    EXPECT_TRUE(IsSeparator('\\'));
    EXPECT_TRUE(IsSeparator('/'));
    EXPECT_FALSE(IsSeparator(':'));
    EXPECT_EQ(ToNativePath(".\\Config\\QuillboxServer.xml"), "./Config/QuillboxServer.xml");
    EXPECT_EQ(ToNativePath("/srv/quillbox/p1"), "/srv/quillbox/p1");
}

TEST(PathTest, JoinPath) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        {".\\Config", "x.xml", ".\\Config\\x.xml"},
        {".\\Config\\", "x.xml", ".\\Config\\x.xml"},
        {".\\Config", "\\x.xml", ".\\Config\\x.xml"},
        {".\\Config\\", "\\x.xml", ".\\Config\\x.xml"},
        {"/srv/p1/", "a", "/srv/p1/a"},
        {"/srv/p1", "/a", "/srv/p1/a"},
        {"", "a", "a"},
        {"a", "", "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(JoinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
    }
}

TEST(PathTest, ParentAndLastPart) {
    struct Case {
        const char* path;
        const char* parent;
        const char* last;
    };
    const Case cases[] = {
        {".\\Config\\x.xml", ".\\Config", "x.xml"},
        {"/srv/p1/a", "/srv/p1", "a"},
        {"a\\b/c", "a\\b", "c"},
        {"a/b\\c", "a/b", "c"},
        {"name", "", "name"},
        {"folder\\", "folder", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParentPart(c.path), c.parent) << c.path;
        EXPECT_EQ(LastPart(c.path), c.last) << c.path;
    }
}

TEST(PathTest, StaysInsideRoot) {
    struct Case {
        const char* root;
        const char* path;
        bool inside;
    };
    const Case cases[] = {
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project1", true},
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project1\\a\\b.txt", true},
        {".\\Rootfolder\\Project1", "Rootfolder/Project1/a", true},
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project1\\a\\..\\b", true},
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project1\\.\\a", true},
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project1\\..", false},
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project1\\a\\..\\..\\Project2", false},
        {".\\Rootfolder\\Project1", ".\\Rootfolder\\Project10", false},
        {".\\Rootfolder\\Project1", ".\\Rootfolder", false},
        {".\\Rootfolder\\Project1", "\\Rootfolder\\Project1\\a", false},
        {"/srv/quillbox/p1", "/srv/quillbox/p1/x", true},
        {"/srv/quillbox/p1/", "/srv/quillbox/p1", true},
        {"/srv/quillbox/p1", "/srv/quillbox/p1/../p2/x", false},
        {"/srv/quillbox/p1", "/srv/quillbox/p1/a/../../../../etc/passwd", false},
        {"/srv/quillbox/p1", "srv/quillbox/p1/x", false},
        {".", "a\\b", true},
        {".", "..\\a", false},
        {".", "a\\..\\..\\b", false},
        {"..\\up", "..\\up\\x", true},
        {"..\\up", "..\\..\\up\\x", false},
        {"/", "/../../etc", true},  // ".." at the file-system root stays at the root
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StaysInsideRoot(c.root, c.path), c.inside) << c.root << " | " << c.path;
    }
}

TEST(PathTest, AbsoluteFrom) {
    EXPECT_EQ(AbsoluteFrom("/srv/work", ".\\Versions\\P\\a.txt"), "/srv/work/Versions/P/a.txt");
    EXPECT_EQ(AbsoluteFrom("/srv/work", "/etc/../var/x"), "/var/x");
    EXPECT_EQ(AbsoluteFrom("/srv/work", "../up"), "/srv/up");
}

TEST(PathTest, RelativeBelow) {
    EXPECT_EQ(RelativeBelow("/srv/p1", "/srv/p1/Docs/./a.txt"), "Docs\\a.txt");
    EXPECT_EQ(RelativeBelow(".\\Rootfolder\\P", "Rootfolder/P/x/../b"), "b");
    EXPECT_EQ(RelativeBelow("/srv/p1", "/srv/p1"), std::nullopt);
    EXPECT_EQ(RelativeBelow("/srv/p1", "/srv/p10/a"), std::nullopt);
    EXPECT_EQ(RelativeBelow("/srv/p1", "/srv/p1/../p2/a"), std::nullopt);
}

}  // namespace
}  // namespace quillbox::platform
