#include "xmlconfig/XmlConfigDocument.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace quillbox {
namespace {

namespace stdfs = std::filesystem;

const char* const kDecl = "<?xml version='1.0' encoding='UTF-8' ?>\n";

class XmlDocTest : public ::testing::Test {
  protected:
    // Writes content as a file and loads it.
    XmlConfigDocument LoadText(const std::string& content, const std::string& name = "doc.xml") {
        XmlConfigDocument doc;
        EXPECT_TRUE(doc.Load(dir.Write(name, content))) << content;
        return doc;
    }
    std::vector<std::string> FolderEntries() const {
        std::vector<std::string> names;
        for (const auto& e : stdfs::directory_iterator(dir.path())) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    test::TempDir dir;
};

// ---- navigation -------------------------------------------------------------------------

const char* const kNavDoc = R"(<?xml version='1.0' encoding='UTF-8' ?>
<!-- a comment before the root -->
<Other><General><K>other</K></General></Other>
<Root>
    <Top>t</Top>
    <General>
        <Name>n</Name>
        <Dup></Dup>
        <Dup>second</Dup>
        <Self/>
        <SelfDup/>
        <SelfDup>after self-closing</SelfDup>
        <Case>c</Case>
        <Blank>  </Blank>
        <Spaced> a b </Spaced>
    </General>
    <General><Name>later general</Name><OnlyLater>x</OnlyLater></General>
    <Project1><Projectname>first</Projectname></Project1>
    <Project1><Projectname>second</Projectname><Only>x</Only></Project1>
    <A><B><C><D><Deep>d</Deep></D></C></B></A>
    <Esc>a &amp; b &lt;c&gt;</Esc>
</Root>
<Root><Top>second root</Top><Extra>e</Extra></Root>
)";

struct NavCase {
    int depth;
    const char* key;
    const char* names[5];
    const char* expected;
};

TEST_F(XmlDocTest, GetTextFollowsFirstElementOfEachName) {
    const NavCase cases[] = {
        {1, "Top", {"Root"}, "t"},
        {2, "Name", {"Root", "General"}, "n"},
        {2, "Dup", {"Root", "General"}, "second"},  // empty first key element is passed over
        {2, "Self", {"Root", "General"}, ""},
        {2, "SelfDup", {"Root", "General"}, "after self-closing"},
        {2, "case", {"Root", "General"}, ""},  // case-sensitive
        {2, "Case", {"Root", "general"}, ""},
        {2, "Blank", {"Root", "General"}, ""},
        {2, "Spaced", {"Root", "General"}, " a b "},
        {2, "OnlyLater", {"Root", "General"}, ""},  // never goes back for a later General
        {2, "Projectname", {"Root", "Project1"}, "first"},
        {2, "Only", {"Root", "Project1"}, ""},
        {5, "Deep", {"Root", "A", "B", "C", "D"}, "d"},
        {4, "Deep", {"Root", "A", "B", "C", "D"}, ""},  // names beyond the depth are ignored
        {3, "Deep", {"Root", "A", "", "C"}, ""},
        {1, "Extra", {"Root"}, ""},  // the second root is never used
        {2, "K", {"Other", "General"}, "other"},
        {2, "K", {"Root", "General"}, ""},
        {1, "General", {"Root"}, ""},  // an element holding only elements has no text
        {1, "Esc", {"Root"}, "a & b <c>"},
        {0, "Top", {"Root"}, ""},
        {6, "Top", {"Root"}, ""},
        {1, "Top", {""}, ""},
        {1, "", {"Root"}, ""},
    };
    XmlConfigDocument doc = LoadText(kNavDoc);
    for (const NavCase& c : cases) {
        auto n = [&](int i) { return std::string_view(c.names[i] ? c.names[i] : ""); };
        EXPECT_EQ(doc.GetText(XmlPath{n(0), n(1), n(2), n(3), n(4)}.Leading(c.depth), c.key),
                  c.expected)
            << "depth " << c.depth << " key " << c.key;
    }
    EXPECT_TRUE(doc.HasRoot("Root"));
    EXPECT_TRUE(doc.HasRoot("Other"));
    EXPECT_FALSE(doc.HasRoot("root"));
    EXPECT_FALSE(doc.HasRoot("General"));  // a child is no root
    EXPECT_FALSE(XmlConfigDocument().HasRoot("Root"));
}

// ---- value conversions ------------------------------------------------------------------

std::string OneValueDoc(const std::string& text) {
    return std::string(kDecl) + "<R><G><V>" + text + "</V></G></R>";
}

TEST_F(XmlDocTest, GetBoolRules) {
    struct Case {
        const char* text;
        bool expected;  // for non-empty texts, whatever the default
    };
    const Case cases[] = {
        {"TRUE", true}, {"true", true}, {"tRuE", true},   {"YES", true},    {"yes", true},
        {"Yes", true},  {"1", true},    {"Yes ", false},  {" true", false}, {"0", false},
        {"01", false},  {"2", false},   {"false", false}, {"no", false},    {"truth", false},
    };
    for (const Case& c : cases) {
        XmlConfigDocument doc = LoadText(OneValueDoc(c.text));
        EXPECT_EQ(doc.GetBool({"R", "G"}, "V", false), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(doc.GetBool({"R", "G"}, "V", true), c.expected) << '"' << c.text << '"';
    }
    XmlConfigDocument empty = LoadText(OneValueDoc(""));
    EXPECT_TRUE(empty.GetBool({"R", "G"}, "V", true));
    EXPECT_FALSE(empty.GetBool({"R", "G"}, "V", false));
    EXPECT_TRUE(empty.GetBool({"R", "G"}, "Missing", true));
}

TEST_F(XmlDocTest, GetIntTakesTheLeadingNumber) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"12", 12},
        {"12abc", 12},
        {"abc", 0},
        {"  -7", -7},
        {"+5", 5},
        {"\t42", 42},
        {"1 2", 1},
        {"-", 0},
        {"- 3", 0},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"99999999999", kMax},
        {"-99999999999", kMin},
        {"007", 7},
    };
    for (const Case& c : cases) {
        XmlConfigDocument doc = LoadText(OneValueDoc(c.text));
        EXPECT_EQ(doc.GetInt({"R", "G"}, "V", -99), c.expected) << '"' << c.text << '"';
    }
    XmlConfigDocument empty = LoadText(OneValueDoc(""));
    EXPECT_EQ(empty.GetInt({"R", "G"}, "V", -99), -99);
    EXPECT_EQ(empty.GetInt({"R", "G"}, "Missing", 60), 60);
    XmlConfigDocument deep = LoadText("<R><A><B><N>31</N></B></A></R>");
    EXPECT_EQ(deep.GetInt({"R", "A", "B"}, "N", 0), 31);
}

TEST_F(XmlDocTest, GetChoiceMatchesWordsExactly) {
    struct Case {
        const char* text;
        int expected;
    };
    const Case cases[] = {{"Error", 0},   {"Warning", 1}, {"Info", 2},
                          {"warning", 7}, {"Info ", 7},   {"Debug", 7}};
    for (const Case& c : cases) {
        XmlConfigDocument doc = LoadText(OneValueDoc(c.text));
        EXPECT_EQ(doc.GetChoice({"R", "G"}, "V", {"Error", "Warning", "Info"}, 7), c.expected)
            << '"' << c.text << '"';
    }
    XmlConfigDocument empty = LoadText(OneValueDoc(""));
    EXPECT_EQ(empty.GetChoice({"R", "G"}, "V", {"Error", "Warning", "Info"}, 1), 1);
    // A word list that holds the text twice answers with the first.
    XmlConfigDocument twice = LoadText(OneValueDoc("B"));
    const std::string_view words[] = {"A", "B", "B"};
    EXPECT_EQ(twice.GetChoice({"R", "G"}, "V", words, 9), 1);
}

// ---- writes -----------------------------------------------------------------------------

const char* const kWriteDoc = R"(<?xml version='1.0' encoding='UTF-8' ?>
<Root>
    <General>
        <Key>old</Key>
        <Empty/>
    </General>
    <Project1>
        <User1>
            <Password>p</Password>
        </User1>
    </Project1>
</Root>
)";

TEST_F(XmlDocTest, SetTextChangesOnlyExistingElements) {
    XmlConfigDocument doc = LoadText(kWriteDoc);
    EXPECT_TRUE(doc.SetText({"Root", "General"}, "Key", "new & <more>"));
    EXPECT_TRUE(doc.SetText({"Root", "General"}, "Empty", "filled"));
    EXPECT_TRUE(doc.SetText({"Root", "Project1", "User1"}, "Password", "hash"));
    EXPECT_FALSE(doc.SetText({"Root", "General"}, "Missing", "x"));
    EXPECT_FALSE(doc.SetText({"Root", "NoSuch"}, "Key", "x"));
    EXPECT_FALSE(doc.SetText({"Root", "Project1", "User2"}, "Password", "x"));
    EXPECT_EQ(doc.GetText({"Root", "General"}, "Key"), "new & <more>");
    ASSERT_TRUE(doc.Save());

    XmlConfigDocument again;
    ASSERT_TRUE(again.Load(doc.Path()));
    EXPECT_EQ(again.GetText({"Root", "General"}, "Key"), "new & <more>");
    EXPECT_EQ(again.GetText({"Root", "General"}, "Empty"), "filled");
    EXPECT_EQ(again.GetText({"Root", "Project1", "User1"}, "Password"), "hash");
    EXPECT_EQ(again.GetText({"Root", "General"}, "Missing"), "");
}

TEST_F(XmlDocTest, FailedSetTextLeavesTheSavedFileAsItWas) {
    XmlConfigDocument doc = LoadText(kWriteDoc);
    ASSERT_TRUE(doc.Save());
    const std::string before = dir.Read("doc.xml");
    EXPECT_FALSE(doc.SetText({"Root", "General"}, "PasswordRemote", "hash"));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(dir.Read("doc.xml"), before);
}

TEST_F(XmlDocTest, SetOrAddTextAppendsWhenTheKeyReadsEmpty) {
    XmlConfigDocument doc = LoadText(kWriteDoc);
    EXPECT_TRUE(doc.SetOrAddText({"Root", "General"}, "Key", "changed"));
    EXPECT_TRUE(doc.SetOrAddText({"Root", "General"}, "Added", "a"));
    EXPECT_TRUE(doc.SetOrAddText({"Root", "General"}, "Empty", "second"));
    EXPECT_TRUE(doc.SetOrAddText({"Root"}, "TotalSize", "123"));
    EXPECT_TRUE(doc.SetBool({"Root", "General"}, "Flag", true));
    EXPECT_TRUE(doc.SetBool({"Root", "Project1", "User1"}, "Write", false));
    EXPECT_FALSE(doc.SetOrAddText({"Root", "NoSuch"}, "Key", "x"));
    EXPECT_FALSE(doc.SetOrAddText({"Root", "General"}, "", "x"));
    EXPECT_FALSE(doc.SetBool({"Nope", "General"}, "Flag", true));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(dir.Read("doc.xml"), std::string(kDecl) + R"(<Root>
    <General>
        <Key>changed</Key>
        <Empty/>
        <Added>a</Added>
        <Empty>second</Empty>
        <Flag>true</Flag>
    </General>
    <Project1>
        <User1>
            <Password>p</Password>
            <Write>false</Write>
        </User1>
    </Project1>
    <TotalSize>123</TotalSize>
</Root>
)");
    EXPECT_EQ(doc.GetText({"Root", "General"}, "Empty"), "second");
}

TEST_F(XmlDocTest, AppendElementAddsOnlyNewNames) {
    XmlConfigDocument doc = LoadText(kWriteDoc);
    EXPECT_TRUE(doc.AppendElement({"Root"}, "Project2"));
    EXPECT_FALSE(doc.AppendElement({"Root"}, "Project2"));
    EXPECT_FALSE(doc.AppendElement({"Root"}, "General"));
    EXPECT_TRUE(doc.AppendElement({"Root", "Project2"}, "User1"));
    EXPECT_TRUE(doc.AppendElement({"Root", "Project1", "User1"}, "Group1"));
    EXPECT_FALSE(doc.AppendElement({"Root", "Project9"}, "X"));
    EXPECT_FALSE(doc.AppendElement({"Root"}, ""));
    EXPECT_TRUE(doc.SetOrAddText({"Root", "Project2", "User1"}, "Name", "u"));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(dir.Read("doc.xml"), std::string(kDecl) + R"(<Root>
    <General>
        <Key>old</Key>
        <Empty/>
    </General>
    <Project1>
        <User1>
            <Password>p</Password>
            <Group1/>
        </User1>
    </Project1>
    <Project2>
        <User1>
            <Name>u</Name>
        </User1>
    </Project2>
</Root>
)");
}

TEST_F(XmlDocTest, RemoveElementRemovesTheFirstOfItsNameWithEverythingBelow) {
    XmlConfigDocument doc = LoadText(kNavDoc);
    EXPECT_TRUE(doc.RemoveElement("Root", "Project1"));
    EXPECT_EQ(doc.GetText({"Root", "Project1"}, "Projectname"), "second");
    EXPECT_EQ(doc.GetText({"Root", "Project1"}, "Only"), "x");
    EXPECT_TRUE(doc.RemoveElement("Root", "Project1"));
    EXPECT_FALSE(doc.RemoveElement("Root", "Project1"));
    EXPECT_FALSE(doc.RemoveElement("Root", "Deep"));  // only children of the root
    EXPECT_FALSE(doc.RemoveElement("NoRoot", "Top"));
    EXPECT_EQ(doc.GetText({"Root", "A", "B", "C", "D"}, "Deep"), "d");
}

TEST_F(XmlDocTest, RemoveChildAndRenameWorkBelowTheRoot) {
    std::string text = "<Root><Project1>";
    // Enough users for the child index to take over, so renames must not leave it stale.
    for (int m = 1; m <= 20; ++m) {
        text += "<User" + std::to_string(m) + "><Username>u" + std::to_string(m) +
                "</Username></User" + std::to_string(m) + ">";
    }
    text += "</Project1></Root>";
    XmlConfigDocument doc = LoadText(text);
    EXPECT_EQ(doc.GetText({"Root", "Project1", "User20"}, "Username"), "u20");
    EXPECT_TRUE(doc.HasElement({"Root", "Project1"}, "User2"));
    EXPECT_TRUE(doc.RemoveChildElement({"Root", "Project1"}, "User2"));
    EXPECT_FALSE(doc.HasElement({"Root", "Project1"}, "User2"));
    EXPECT_FALSE(doc.RemoveChildElement({"Root", "Project1"}, "User2"));
    EXPECT_FALSE(doc.RemoveChildElement({"Root", "Project9"}, "User1"));
    for (int m = 3; m <= 20; ++m) {
        EXPECT_TRUE(doc.RenameElement({"Root", "Project1"}, "User" + std::to_string(m),
                                      "User" + std::to_string(m - 1)));
    }
    EXPECT_FALSE(doc.RenameElement({"Root", "Project1"}, "User1", "User2"));    // taken
    EXPECT_FALSE(doc.RenameElement({"Root", "Project1"}, "User20", "User21"));  // gone
    EXPECT_EQ(doc.GetText({"Root", "Project1", "User2"}, "Username"), "u3");
    EXPECT_EQ(doc.GetText({"Root", "Project1", "User19"}, "Username"), "u20");
    EXPECT_EQ(doc.GetText({"Root", "Project1", "User20"}, "Username"), "");
    EXPECT_TRUE(doc.RenameElement({"Root"}, "Project1", "Project2"));
    EXPECT_FALSE(doc.HasElement({"Root"}, "Project1"));
    EXPECT_TRUE(doc.HasElement({"Root"}, "Project2"));
    EXPECT_EQ(doc.GetText({"Root", "Project2", "User1"}, "Username"), "u1");
}

// ---- many siblings: the child index must answer exactly like a scan -----------------------

TEST_F(XmlDocTest, ManySiblingsAnswerLikeAScan) {
    std::string text = "<R>";
    for (int i = 0; i < 40; ++i) {
        text += "<Filler" + std::to_string(i) + ">f</Filler" + std::to_string(i) + ">";
    }
    text += "<K/><K>v</K><P>1</P><P>2</P></R>";
    XmlConfigDocument doc = LoadText(text);
    EXPECT_EQ(doc.GetText({"R"}, "K"), "v");
    EXPECT_EQ(doc.GetText({"R"}, "P"), "1");
    EXPECT_EQ(doc.GetText({"R"}, "Filler39"), "f");
    EXPECT_EQ(doc.GetText({"R"}, "Filler40"), "");
    EXPECT_FALSE(doc.AppendElement({"R"}, "P"));
    EXPECT_TRUE(doc.AppendElement({"R"}, "Q"));
    EXPECT_FALSE(doc.AppendElement({"R"}, "Q"));
    EXPECT_TRUE(doc.SetOrAddText({"R", "Q"}, "X", "q"));
    EXPECT_EQ(doc.GetText({"R", "Q"}, "X"), "q");
    // After a removal the index is rebuilt: the second P is found, the first is gone.
    EXPECT_TRUE(doc.RemoveElement("R", "P"));
    EXPECT_EQ(doc.GetText({"R"}, "P"), "2");
    EXPECT_TRUE(doc.RemoveElement("R", "Q"));
    EXPECT_EQ(doc.GetText({"R", "Q"}, "X"), "");
    EXPECT_TRUE(doc.AppendElement({"R"}, "Q"));
    EXPECT_EQ(doc.GetText({"R", "Q"}, "X"), "");
}

TEST_F(XmlDocTest, BuildsAndReadsAScanResultSizedList) {
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Create(dir / "Scanresult.xml", "Scanresult"));
    constexpr int kFolders = 300;
    constexpr int kFiles = 40;
    for (int f = 1; f <= kFolders; ++f) {
        const std::string folder = "Folder" + std::to_string(f);
        ASSERT_TRUE(doc.AppendElement({"Scanresult"}, folder));
        ASSERT_TRUE(
            doc.SetOrAddText({"Scanresult", folder}, "Foldername", "dir" + std::to_string(f)));
        for (int n = 1; n <= kFiles; ++n) {
            const std::string file = "File" + std::to_string(n);
            ASSERT_TRUE(doc.AppendElement({"Scanresult", folder}, file));
            ASSERT_TRUE(doc.SetOrAddText({"Scanresult", folder, file}, "Filename",
                                         std::to_string(f * 1000 + n)));
        }
    }
    ASSERT_TRUE(doc.SetOrAddText({"Scanresult"}, "TotalSize", "42"));
    ASSERT_TRUE(doc.Save());

    XmlConfigDocument read;
    ASSERT_TRUE(read.Load(dir / "Scanresult.xml"));
    for (int f = 1; f <= kFolders; ++f) {
        const std::string folder = "Folder" + std::to_string(f);
        ASSERT_EQ(read.GetText({"Scanresult", folder}, "Foldername"), "dir" + std::to_string(f));
        for (int n = 1; n <= kFiles; ++n) {
            ASSERT_EQ(read.GetText({"Scanresult", folder, "File" + std::to_string(n)}, "Filename"),
                      std::to_string(f * 1000 + n));
        }
        EXPECT_EQ(read.GetText({"Scanresult", folder, "File41"}, "Filename"), "");
    }
    EXPECT_EQ(read.GetText({"Scanresult", "Folder301"}, "Foldername"), "");
    EXPECT_EQ(read.GetText({"Scanresult"}, "TotalSize"), "42");
}

// ---- load, create, save -----------------------------------------------------------------

TEST_F(XmlDocTest, BrokenOrMissingFilesDoNotLoad) {
    const char* const broken[] = {
        "",
        "   ",
        "hello",
        "<R>",
        "<R><A>x</A>",
        "<R></S>",
        "<R><A>x</R></A>",
        "<R a=>x</R>",
        "<?xml version='1.0'",
        "<!-- unterminated",
        "\xff\xfe<\0R\0/\0>\0",
        // a closing tag outside any element must not end the document early
        "<R/></S>",
        "</S><R/>",
        "<?xml version='1.0'?>text</S>",
        "<R><A>x</A></R></R><More/>",
    };
    for (const char* text : broken) {
        XmlConfigDocument doc;
        EXPECT_FALSE(doc.Load(dir.Write("broken.xml", text))) << text;
        EXPECT_FALSE(doc.IsLoaded());
        EXPECT_EQ(doc.GetText({"R"}, "A"), "");
        EXPECT_FALSE(doc.SetOrAddText({"R"}, "A", "x"));
        EXPECT_FALSE(doc.AppendElement({"R"}, "A"));
        EXPECT_FALSE(doc.Save());
        EXPECT_EQ(dir.Read("broken.xml"), text);  // a failed load never leads to a write
    }
    XmlConfigDocument missing;
    EXPECT_FALSE(missing.Load(dir / "nope.xml"));
    EXPECT_FALSE(missing.Save());
    EXPECT_FALSE(stdfs::exists(dir / "nope.xml"));
    XmlConfigDocument folder;
    EXPECT_FALSE(folder.Load(dir.path()));
}

TEST_F(XmlDocTest, EveryTruncationOfAGoodFileFailsCleanly) {
    const std::string good = kWriteDoc;
    for (std::size_t len = 0; len < good.size(); ++len) {
        XmlConfigDocument doc;
        const bool loaded = doc.Load(dir.Write("t.xml", good.substr(0, len)));
        if (loaded) {
            // Only the declaration alone (what Create writes) or a cut in the trailing
            // whitespace may still parse.
            const std::string cut = good.substr(0, len);
            EXPECT_TRUE(cut.find("<Root") == std::string::npos || len >= good.rfind("</Root>") + 7)
                << len;
        }
        EXPECT_FALSE(doc.Save() && !loaded);
    }
}

TEST_F(XmlDocTest, ALoadFailureForgetsTheDocumentBefore) {
    XmlConfigDocument doc = LoadText(kWriteDoc);
    EXPECT_FALSE(doc.Load(dir.Write("bad.xml", "<Root><General>")));
    EXPECT_EQ(doc.GetText({"Root", "General"}, "Key"), "");
    EXPECT_FALSE(doc.Save());
    EXPECT_TRUE(doc.Load(dir / "doc.xml"));
    EXPECT_EQ(doc.GetText({"Root", "General"}, "Key"), "old");
}

TEST_F(XmlDocTest, Latin1TextReadsAsItsCharactersAndSavesAsUtf8) {
    XmlConfigDocument doc = LoadText(std::string(kDecl) +
                                     "<R><N>M\xfcller</N><U>Gr\xc3\xbc\xc3\x9f"
                                     "e</U>" +
                                     "<E>\xe9t\xe9 &amp; \xa9</E></R>");
    EXPECT_EQ(doc.GetText({"R"}, "N"), "M\xc3\xbcller");
    EXPECT_EQ(doc.GetText({"R"}, "U"),
              "Gr\xc3\xbc\xc3\x9f"
              "e");  // valid UTF-8 stays
    EXPECT_EQ(doc.GetText({"R"}, "E"), "\xc3\xa9t\xc3\xa9 & \xc2\xa9");
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(dir.Read("doc.xml"),
              std::string(kDecl) +
                  "<R>\n    <N>M\xc3\xbcller</N>\n    <U>Gr\xc3\xbc\xc3\x9f"
                  "e</U>\n    <E>\xc3\xa9t\xc3\xa9 &amp; \xc2\xa9</E>\n</R>\n");
}

TEST_F(XmlDocTest, AnAmpersandThatStartsNoReferenceStaysItself) {
    // Behind a reference or a line end of the same text, as well as on its own; comments and
    // CDATA keep their bytes.
    XmlConfigDocument doc = LoadText(
        "<R><A>Tom &amp; Jerry & co</A><B>one\r\ntwo & three</B><C>R&D</C>"
        "<D><![CDATA[a&b]]></D><!-- x & y --><E k='1&amp;&2'>&lt;&x;</E></R>");
    EXPECT_EQ(doc.GetText({"R"}, "A"), "Tom & Jerry & co");
    EXPECT_EQ(doc.GetText({"R"}, "B"), "one\ntwo & three");
    EXPECT_EQ(doc.GetText({"R"}, "C"), "R&D");
    EXPECT_EQ(doc.GetText({"R"}, "D"), "a&b");
    EXPECT_EQ(doc.GetText({"R"}, "E"), "<&x;");
    ASSERT_TRUE(doc.Save());
    const std::string saved = dir.Read("doc.xml");
    EXPECT_NE(saved.find("<!-- x & y -->"), std::string::npos) << saved;
    EXPECT_NE(saved.find("k=\"1&amp;&amp;2\""), std::string::npos) << saved;
    XmlConfigDocument again;
    ASSERT_TRUE(again.Load(dir / "doc.xml"));
    EXPECT_EQ(again.GetText({"R"}, "A"), "Tom & Jerry & co");
}

TEST_F(XmlDocTest, LineEndsAreTheLineEndsOfXml) {
    // CR LF and a CR alone are one LF, an LF followed by a CR two, in CDATA too; a CR written
    // as a reference stays.
    XmlConfigDocument doc =
        LoadText("<R><A>a\n\rb</A><B>c\rd\r\ne</B><C><![CDATA[f\rg\n\rh]]></C><D>i&#13;j</D></R>");
    EXPECT_EQ(doc.GetText({"R"}, "A"), "a\n\nb");
    EXPECT_EQ(doc.GetText({"R"}, "B"), "c\nd\ne");
    EXPECT_EQ(doc.GetText({"R"}, "C"), "f\ng\n\nh");
    EXPECT_EQ(doc.GetText({"R"}, "D"), "i\rj");
}

TEST_F(XmlDocTest, WrittenTextsStayValidUtf8) {
    XmlConfigDocument doc = LoadText("<R><A/></R>");
    // 8-bit bytes handed in by a caller are taken as Latin-1.
    EXPECT_TRUE(doc.SetText({"R"}, "A", "caf\xe9"));
    EXPECT_TRUE(doc.SetOrAddText({"R"}, "B", "\xc3\xa9t\xc3\xa9"));
    EXPECT_EQ(doc.GetText({"R"}, "A"), "caf\xc3\xa9");
    EXPECT_EQ(doc.GetText({"R"}, "B"), "\xc3\xa9t\xc3\xa9");
}

TEST_F(XmlDocTest, DeclarationStaysUtf8) {
    XmlConfigDocument latin =
        LoadText("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<R><N>\xfc</N></R>");
    ASSERT_TRUE(latin.Save());
    EXPECT_EQ(dir.Read("doc.xml"), std::string(kDecl) + "<R>\n    <N>\xc3\xbc</N>\n</R>\n");

    const std::string keep = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n";
    XmlConfigDocument utf8 = LoadText(keep + "<R/>", "keep.xml");
    ASSERT_TRUE(utf8.Save());
    EXPECT_EQ(dir.Read("keep.xml"), keep + "<R/>\n");
}

TEST_F(XmlDocTest, CreateWritesTheDeclarationAndAddsTheRootOnSave) {
    const std::string path = dir.Write("ObsoleteFolders.xml", "<Old>content</Old>");
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Create(path, "ObsoleteFolders"));
    EXPECT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.Path(), path);
    EXPECT_EQ(dir.Read("ObsoleteFolders.xml"), "<?xml version='1.0' encoding='UTF-8' ?>");
    EXPECT_EQ(dir.Read("ObsoleteFolders.xml").size(), 39u);
    EXPECT_TRUE(doc.AppendElement({"ObsoleteFolders"}, "Folder1"));
    EXPECT_TRUE(doc.SetOrAddText({"ObsoleteFolders", "Folder1"}, "Foldername", "x"));
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(dir.Read("ObsoleteFolders.xml"), std::string(kDecl) + R"(<ObsoleteFolders>
    <Folder1>
        <Foldername>x</Foldername>
    </Folder1>
</ObsoleteFolders>
)");

    XmlConfigDocument bare;
    ASSERT_TRUE(bare.Create(dir / "bare.xml", "Scanresult"));
    ASSERT_TRUE(bare.Save());
    EXPECT_EQ(dir.Read("bare.xml"), std::string(kDecl) + "<Scanresult/>\n");

    XmlConfigDocument noRoot;
    EXPECT_FALSE(noRoot.Create(dir / "noroot.xml", ""));
    EXPECT_FALSE(noRoot.IsLoaded());
}

TEST_F(XmlDocTest, FileModeAppliesToEveryWrite) {
    constexpr auto kOwnerOnly = stdfs::perms::owner_read | stdfs::perms::owner_write;
    XmlConfigDocument doc;
    doc.SetFileMode(0600);
    const std::string path = dir / "QuillboxServer.xml";
    ASSERT_TRUE(doc.Create(path, "QuillboxServer_Config"));
    EXPECT_EQ(stdfs::status(path).permissions() & stdfs::perms::all, kOwnerOnly);
    stdfs::permissions(
        path, stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::others_read);
    ASSERT_TRUE(doc.Save());
    EXPECT_EQ(stdfs::status(path).permissions() & stdfs::perms::all, kOwnerOnly);

    XmlConfigDocument reloaded;
    reloaded.SetFileMode(0600);
    ASSERT_TRUE(reloaded.Load(path));
    ASSERT_TRUE(reloaded.Save());
    EXPECT_EQ(stdfs::status(path).permissions() & stdfs::perms::all, kOwnerOnly);
}

TEST_F(XmlDocTest, SaveIntoAMissingFolderFailsAndLeavesNothing) {
    XmlConfigDocument create;
    EXPECT_FALSE(create.Create(dir / "missing/sub/x.xml", "R"));
    EXPECT_FALSE(create.IsLoaded());
    EXPECT_FALSE(create.Save());

    const std::string path = dir.Write("sub/doc.xml", kWriteDoc);
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Load(path));
    stdfs::remove_all(dir / "sub");
    EXPECT_FALSE(doc.Save());
    EXPECT_FALSE(stdfs::exists(dir / "sub"));
    EXPECT_TRUE(FolderEntries().empty());
}

// Lowers the file-size limit of this process so that writes fail part way, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(XmlDocTest, AFailedSaveKeepsTheGoodFile) {
    XmlConfigDocument doc = LoadText(kWriteDoc);
    ASSERT_TRUE(doc.Save());
    const std::string good = dir.Read("doc.xml");
    ASSERT_TRUE(doc.SetText({"Root", "General"}, "Key", std::string(64 * 1024, 'x')));
    {
        FileSizeLimit limit(4096);
        EXPECT_FALSE(doc.Save());
    }
    EXPECT_EQ(dir.Read("doc.xml"), good);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"doc.xml"});  // no temporary left
    EXPECT_TRUE(doc.Save());  // the document itself is still intact
    EXPECT_EQ(dir.Read("doc.xml").size(), good.size() - 3 + 64 * 1024);
}

// ---- section splice ---------------------------------------------------------------------

const char* const kConfig = R"(<?xml version='1.0' encoding='UTF-8' ?>
<QuillboxServer_Config>
    <General>
        <GlobalKey>k</GlobalKey>
    </General>
</QuillboxServer_Config>
)";

const char* const kUpload = R"(<?xml version='1.0' encoding='UTF-8' ?>
<!-- <Project1> mentioned before General must not be taken -->
<QuillboxServer_Config>
    <General>
        <GlobalKey>upload</GlobalKey>
    </General>
    <Project1>
        <Projectname>One</Projectname>
        <User1><Username>a</Username></User1>
    </Project1>
    <Project2><Projectname>Two</Projectname></Project2>
</QuillboxServer_Config>
)";

class SpliceTest : public XmlDocTest {
  protected:
    void SetUp() override {
        target = dir.Write("QuillboxServer.xml", kConfig);
        source = dir.Write("upload.xml", kUpload);
    }
    bool Splice(XmlConfigDocument& doc, int n, const std::string& marker) {
        const std::string start = "<Project" + std::to_string(n) + ">";
        const std::string end = "</Project" + std::to_string(n) + ">";
        return doc.SpliceSection(target, source, marker, "QuillboxServer_Config", end, "General",
                                 start);
    }
    std::string target, source;
};

TEST_F(SpliceTest, TakesOverProjectsInOrderBehindTheMarker) {
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Load(target));
    ASSERT_TRUE(Splice(doc, 1, "</General>"));
    EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "Project1"}, "Projectname"), "One");
    ASSERT_TRUE(Splice(doc, 2, "</Project1>"));
    EXPECT_FALSE(Splice(doc, 3, "</Project2>"));
    EXPECT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.Path(), target);
    EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "General"}, "GlobalKey"), "k");
    EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "Project2"}, "Projectname"), "Two");
    EXPECT_EQ(dir.Read("QuillboxServer.xml"), std::string(kDecl) + R"(<QuillboxServer_Config>
    <General>
        <GlobalKey>k</GlobalKey>
    </General>
    <Project1>
        <Projectname>One</Projectname>
        <User1>
            <Username>a</Username>
        </User1>
    </Project1>
    <Project2>
        <Projectname>Two</Projectname>
    </Project2>
</QuillboxServer_Config>
)");
}

TEST_F(SpliceTest, AnyFailedFindLeavesTheTargetUntouched) {
    struct Case {
        const char* what;
        const char* marker;
        const char* anchor;
        const char* end;
        const char* further[4];
    };
    const Case cases[] = {
        {"end missing",
         "</General>",
         "QuillboxServer_Config",
         "</Project7>",
         {"General", "<Project1>"}},
        {"end only before the anchor",
         "</General>",
         "QuillboxServer_Config",
         "</General>",
         {"General", "<Project1>"}},
        {"marker missing",
         "</Nothing>",
         "QuillboxServer_Config",
         "</Project1>",
         {"General", "<Project1>"}},
        {"marker at the first character",
         "<?xml",
         "QuillboxServer_Config",
         "</Project1>",
         {"General", "<Project1>"}},
        {"anchor missing", "</General>", "NoSuchRoot", "</Project1>", {"General"}},
        {"anchor at the first character", "</General>", "<?xml", "</Project1>", {}},
        {"further anchor missing",
         "</General>",
         "QuillboxServer_Config",
         "</Project1>",
         {"General", "<Project9>"}},
        {"further anchor only before", "</General>", "General", "</Project1>", {"<!--"}},
        {"empty marker", "", "QuillboxServer_Config", "</Project1>", {"<Project1>"}},
        {"empty end", "</General>", "QuillboxServer_Config", "", {"<Project1>"}},
    };
    for (const Case& c : cases) {
        XmlConfigDocument doc;
        ASSERT_TRUE(doc.Load(target));
        auto f = [&](int i) { return std::string_view(c.further[i] ? c.further[i] : ""); };
        EXPECT_FALSE(
            doc.SpliceSection(target, source, c.marker, c.anchor, c.end, f(0), f(1), f(2), f(3)))
            << c.what;
        EXPECT_EQ(dir.Read("QuillboxServer.xml"), kConfig) << c.what;
        EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "General"}, "GlobalKey"), "k") << c.what;
    }
}

TEST_F(SpliceTest, EmptyOrMissingFilesFail) {
    const std::string empty = dir.Write("empty.xml", "");
    XmlConfigDocument doc;
    EXPECT_FALSE(doc.SpliceSection(target, empty, "</General>", "QuillboxServer_Config",
                                   "</Project1>", "<Project1>"));
    EXPECT_FALSE(doc.SpliceSection(empty, source, "</General>", "QuillboxServer_Config",
                                   "</Project1>", "<Project1>"));
    EXPECT_FALSE(doc.SpliceSection(target, dir / "none.xml", "</General>", "QuillboxServer_Config",
                                   "</Project1>", "<Project1>"));
    EXPECT_FALSE(doc.SpliceSection(dir / "none.xml", source, "</General>", "QuillboxServer_Config",
                                   "</Project1>", "<Project1>"));
    EXPECT_FALSE(stdfs::exists(dir / "none.xml"));
    EXPECT_EQ(dir.Read("QuillboxServer.xml"), kConfig);
    EXPECT_EQ(dir.Read("empty.xml"), "");
}

TEST_F(SpliceTest, ASectionThatBreaksTheDocumentIsNotWritten) {
    XmlConfigDocument doc;
    ASSERT_TRUE(doc.Load(target));
    // Ends inside Project1: the spliced text would leave Project1 open.
    EXPECT_FALSE(doc.SpliceSection(target, source, "</General>", "QuillboxServer_Config",
                                   "</Projectname>", "General", "<Project1>"));
    EXPECT_EQ(dir.Read("QuillboxServer.xml"), kConfig);
    EXPECT_TRUE(doc.IsLoaded());
    EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "General"}, "GlobalKey"), "k");
    EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "Project1"}, "Projectname"), "");
}

TEST_F(SpliceTest, KeepsTheFileModeOfTheDocument) {
    XmlConfigDocument doc;
    doc.SetFileMode(0600);
    ASSERT_TRUE(Splice(doc, 1, "</General>"));
    EXPECT_EQ(stdfs::status(target).permissions() & stdfs::perms::all,
              stdfs::perms::owner_read | stdfs::perms::owner_write);
    EXPECT_EQ(doc.FileMode(), 0600u);
}

TEST_F(SpliceTest, Latin1SourceTextArrivesAsUtf8) {
    source = dir.Write("upload.xml", std::string(kDecl) +
                                         "<QuillboxServer_Config><General/><Project1>"
                                         "<Projectname>B\xfcro</Projectname></Project1>"
                                         "</QuillboxServer_Config>");
    XmlConfigDocument doc;
    ASSERT_TRUE(Splice(doc, 1, "</General>"));
    EXPECT_EQ(doc.GetText({"QuillboxServer_Config", "Project1"}, "Projectname"), "B\xc3\xbcro");
    XmlConfigDocument reread;
    ASSERT_TRUE(reread.Load(target));
    EXPECT_EQ(reread.GetText({"QuillboxServer_Config", "Project1"}, "Projectname"), "B\xc3\xbcro");
}

}  // namespace
}  // namespace quillbox
