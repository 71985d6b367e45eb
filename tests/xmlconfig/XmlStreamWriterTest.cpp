#include "xmlconfig/XmlStreamWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox {
namespace {

namespace stdfs = std::filesystem;

// One scan-result-like tree, built twice: through the document and through the writer.
struct Folder {
    std::string name;
    bool invisible;
    int files;
};

const Folder kFolders[] = {
    {"RootFolder", false, 2}, {"Docs\\A & B <x> \"q\" 'a'", false, 1},
    {"Hidden", true, 0},      {"Caf\xe9", false, 3},  // Latin-1 bytes from an 8-bit source
    {"", false, 1},                                   // empty text
};

std::string FileName(int f, int n) {
    return f == 3 && n == 2 ? std::string("\xfc.txt") : "f" + std::to_string(f * 10 + n) + ".txt";
}

bool BuildWithDocument(const std::string& path) {
    XmlConfigDocument doc;
    if (!doc.Create(path, "Scanresult")) {
        return false;
    }
    int index = 1;
    for (int f = 0; f < static_cast<int>(std::size(kFolders)); ++f, ++index) {
        const Folder& folder = kFolders[f];
        const std::string el = "Folder" + std::to_string(index);
        doc.AppendElement({"Scanresult"}, el);
        doc.SetOrAddText({"Scanresult", el}, "Foldername", folder.name);
        if (folder.invisible) {
            doc.SetOrAddText({"Scanresult", el}, "Invisible", "true");
        }
        for (int n = 1; n <= folder.files; ++n) {
            const std::string file = "File" + std::to_string(n);
            doc.AppendElement({"Scanresult", el}, file);
            doc.SetOrAddText({"Scanresult", el, file}, "Filename", FileName(f, n));
            doc.SetOrAddText({"Scanresult", el, file}, "TimeLow", "4294967295");
            doc.SetOrAddText({"Scanresult", el, file}, "TimeHigh", "30000000");
            doc.SetBool({"Scanresult", el, file}, "Write", n % 2 == 0);
        }
    }
    doc.AppendElement({"Scanresult"}, "Empty");
    doc.SetOrAddText({"Scanresult"}, "TotalSize", "123456789012");
    return doc.Save();
}

bool BuildWithWriter(const std::string& path, unsigned mode = 0) {
    XmlStreamWriter w;
    w.SetFileMode(mode);
    if (!w.Open(path)) {
        return false;
    }
    w.StartElement("Scanresult");
    int index = 1;
    for (int f = 0; f < static_cast<int>(std::size(kFolders)); ++f, ++index) {
        const Folder& folder = kFolders[f];
        w.StartElement("Folder" + std::to_string(index));
        w.TextElement("Foldername", folder.name);
        if (folder.invisible) {
            w.TextElement("Invisible", "true");
        }
        for (int n = 1; n <= folder.files; ++n) {
            w.StartElement("File" + std::to_string(n));
            w.TextElement("Filename", FileName(f, n));
            w.TextElement("TimeLow", "4294967295");
            w.TextElement("TimeHigh", "30000000");
            w.TextElement("Write", n % 2 == 0 ? "true" : "false");
            w.EndElement();
        }
        w.EndElement();
    }
    w.StartElement("Empty");
    w.EndElement();
    w.TextElement("TotalSize", "123456789012");
    w.EndElement();
    return w.Commit();
}

TEST(XmlStreamWriterTest, WritesTheBytesTheDocumentSaves) {
    test::TempDir dir;
    ASSERT_TRUE(BuildWithDocument(dir / "doc.xml"));
    ASSERT_TRUE(BuildWithWriter(dir / "stream.xml"));
    EXPECT_EQ(dir.Read("stream.xml"), dir.Read("doc.xml"));

    XmlConfigDocument read;
    ASSERT_TRUE(read.Load(dir / "stream.xml"));
    EXPECT_EQ(read.GetText({"Scanresult", "Folder2"}, "Foldername"), "Docs\\A & B <x> \"q\" 'a'");
    EXPECT_EQ(read.GetText({"Scanresult", "Folder4"}, "Foldername"), "Caf\xc3\xa9");
    EXPECT_EQ(read.GetText({"Scanresult", "Folder4", "File2"}, "Filename"), "\xc3\xbc.txt");
    EXPECT_EQ(read.GetText({"Scanresult"}, "TotalSize"), "123456789012");
}

TEST(XmlStreamWriterTest, SmallTreesMatchToo) {
    struct Case {
        const char* what;
        void (*write)(XmlStreamWriter&);
        void (*build)(XmlConfigDocument&);
    };
    const Case cases[] = {
        {"root only", [](XmlStreamWriter& w) { w.StartElement("R"); }, [](XmlConfigDocument&) {}},
        {"root with text",
         [](XmlStreamWriter& w) {
             w.StartElement("R");
             w.TextElement("K", "v");
         },
         [](XmlConfigDocument& d) { d.SetOrAddText({"R"}, "K", "v"); }},
        {"nested empty",
         [](XmlStreamWriter& w) {
             w.StartElement("R");
             w.StartElement("A");
             w.StartElement("B");
         },
         [](XmlConfigDocument& d) {
             d.AppendElement({"R"}, "A");
             d.AppendElement({"R", "A"}, "B");
         }},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        XmlConfigDocument doc;
        ASSERT_TRUE(doc.Create(dir / "doc.xml", "R"));
        c.build(doc);
        ASSERT_TRUE(doc.Save());
        XmlStreamWriter w;
        ASSERT_TRUE(w.Open(dir / "stream.xml"));
        c.write(w);
        ASSERT_TRUE(w.Commit()) << c.what;  // closes what is still open
        EXPECT_EQ(dir.Read("stream.xml"), dir.Read("doc.xml")) << c.what;
    }
}

TEST(XmlStreamWriterTest, BigOutputIsCompleteAndReadable) {
    test::TempDir dir;
    XmlStreamWriter w;
    ASSERT_TRUE(w.Open(dir / "big.xml"));
    w.StartElement("Scanresult");
    w.StartElement("Folder1");
    w.TextElement("Foldername", "RootFolder");
    constexpr int kFiles = 20000;
    for (int n = 1; n <= kFiles; ++n) {
        w.StartElement("File" + std::to_string(n));
        w.TextElement("Filename", "file" + std::to_string(n));
        w.EndElement();
    }
    ASSERT_TRUE(w.Commit());
    XmlConfigDocument read;
    ASSERT_TRUE(read.Load(dir / "big.xml"));
    for (int n = 1; n <= kFiles; ++n) {
        ASSERT_EQ(read.GetText({"Scanresult", "Folder1", "File" + std::to_string(n)}, "Filename"),
                  "file" + std::to_string(n));
    }
}

TEST(XmlStreamWriterTest, NothingReplacesTheTargetUntilCommit) {
    test::TempDir dir;
    const std::string target = dir.Write("Scanresult.xml", "previous");
    {
        XmlStreamWriter w;
        ASSERT_TRUE(w.Open(target));
        w.StartElement("Scanresult");
        w.TextElement("TotalSize", "1");
        EXPECT_EQ(dir.Read("Scanresult.xml"), "previous");
    }  // dropped without Commit
    EXPECT_EQ(dir.Read("Scanresult.xml"), "previous");
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator{}), 1);
}

TEST(XmlStreamWriterTest, MisuseAndMissingFoldersFail) {
    test::TempDir dir;
    const std::string target = dir.Write("t.xml", "previous");
    struct Case {
        const char* what;
        void (*write)(XmlStreamWriter&);
    };
    const Case cases[] = {
        {"empty element name", [](XmlStreamWriter& w) { w.StartElement(""); }},
        {"empty text element name",
         [](XmlStreamWriter& w) {
             w.StartElement("R");
             w.TextElement("", "x");
         }},
        {"more ends than starts",
         [](XmlStreamWriter& w) {
             w.StartElement("R");
             w.EndElement();
             w.EndElement();
         }},
    };
    for (const Case& c : cases) {
        XmlStreamWriter w;
        ASSERT_TRUE(w.Open(target));
        c.write(w);
        EXPECT_TRUE(w.Failed()) << c.what;
        EXPECT_FALSE(w.Commit()) << c.what;
        EXPECT_EQ(dir.Read("t.xml"), "previous") << c.what;
    }
    EXPECT_EQ(std::distance(stdfs::directory_iterator(dir.path()), stdfs::directory_iterator{}), 1);

    XmlStreamWriter missing;
    EXPECT_FALSE(missing.Open(dir / "no/such/folder.xml"));
    missing.StartElement("R");
    EXPECT_FALSE(missing.Commit());
    EXPECT_FALSE(stdfs::exists(dir / "no"));
}

TEST(XmlStreamWriterTest, FileModeIsApplied) {
    test::TempDir dir;
    ASSERT_TRUE(BuildWithWriter(dir / "s.xml", 0600));
    EXPECT_EQ(stdfs::status(dir / "s.xml").permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
}

}  // namespace
}  // namespace quillbox
