// The one-pass reader against the document class: for every text below both must agree on
// whether it loads and on every folder and file they read from it.
#include <gtest/gtest.h>

#include "client/scan/ScanResultIndex.h"
#include "client/scan/ScanResultReader.h"
#include "support/TempDir.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

std::string Describe(const ScanResultIndex& index) {
    std::string out;
    for (const ScanFolder& f : index.Folders()) {
        out += "[" + f.name + (f.invisible ? " invisible" : "") + "]";
        for (std::size_t i = 0; i < f.fileCount; ++i) {
            const ScanFile& x = index.Files()[f.firstFile + i];
            out += " {" + std::string(index.Name(x)) + " " + std::to_string(x.time) +
                   (x.write ? " w" : "") + (x.complete ? "" : " incomplete") + "}";
        }
        out += "\n";
    }
    return out;
}

const char* kDocs[] = {
    // the ordinary form
    "<?xml version='1.0' encoding='UTF-8' ?>\n<Scanresult>\n  <Folder1>\n    <Foldername>"
    "RootFolder</Foldername>\n    <File1>\n      <Filename>a.txt</Filename>\n      <TimeLow>"
    "4294967295</TimeLow>\n      <TimeHigh>7</TimeHigh>\n      <Write>true</Write>\n    </File1>"
    "\n  </Folder1>\n  <TotalSize>12</TotalSize>\n</Scanresult>\n",
    // numbered elements out of order, repeated, with gaps and leading zeros
    "<Scanresult><Folder2><Foldername>B</Foldername><File1><Filename>b</Filename><TimeLow>1"
    "</TimeLow><TimeHigh>0</TimeHigh></File1></Folder2><Folder1><Foldername>A</Foldername>"
    "<File2><Filename>second</Filename><TimeLow>2</TimeLow><TimeHigh>0</TimeHigh></File2>"
    "<File1><Filename>first</Filename><TimeLow>1</TimeLow><TimeHigh>0</TimeHigh></File1>"
    "<File1><Filename>dup</Filename></File1><File04><Filename>z</Filename></File04></Folder1>"
    "<Folder1><Foldername>Again</Foldername></Folder1><Folder4><Foldername>D</Foldername>"
    "</Folder4></Scanresult>",
    // first non-empty key wins; empty keys, whitespace-only and nested markup give no text
    "<Scanresult><Folder1><Foldername></Foldername><Foldername>  </Foldername><Foldername>"
    "<x/>hidden</Foldername><Foldername> X y </Foldername><Invisible/><File1><Filename>f"
    "</Filename><Filename>g</Filename><TimeLow><!-- c -->5</TimeLow><TimeHigh>3</TimeHigh>"
    "<Write>yes</Write></File1><File2><Filename>e</Filename><TimeLow>9</TimeLow><TimeHigh>"
    "9</TimeHigh><Write>TrUe</Write></File2></Folder1><Folder2><Foldername>H</Foldername>"
    "<Invisible>true</Invisible></Folder2></Scanresult>",
    // entities, character references, CDATA, line ends, Latin-1 bytes
    "<Scanresult><Folder1><Foldername>A&amp;B&#92;C &#x4e2d;</Foldername><File1><Filename>"
    "<![CDATA[<raw>&amp;]]></Filename><TimeLow>1</TimeLow><TimeHigh>1</TimeHigh></File1>"
    "<File2><Filename>x&unknown;y&#;z</Filename><TimeLow>1</TimeLow><TimeHigh>1</TimeHigh>"
    "</File2><File3><Filename>line\r\nbreak\rhere</Filename><TimeLow>1</TimeLow><TimeHigh>1"
    "</TimeHigh></File3><File4><Filename>caf\xe9</Filename><TimeLow>1</TimeLow><TimeHigh>1"
    "</TimeHigh></File4></Folder1></Scanresult>",
    // line ends as XML has them: an LF followed by a CR, in CDATA too, and a CR as reference
    "<Scanresult><Folder1><Foldername>A\n\rB\rC</Foldername></Folder1><Folder2><Foldername>"
    "<![CDATA[D\rE\n\rF\r\nG]]></Foldername></Folder2><Folder3><Foldername>H&#13;I"
    "</Foldername></Folder3></Scanresult>",
    // another root first, attributes, comments and a doctype around
    "\xEF\xBB\xBF<!DOCTYPE x><!-- first --><Other><Folder1><Foldername>No</Foldername>"
    "</Folder1></Other><Scanresult a=\"1\" b='2'><Folder1 k=\"v\"><Foldername>Yes"
    "</Foldername></Folder1></Scanresult><Scanresult><Folder2><Foldername>Not"
    "</Foldername></Folder2></Scanresult>",
    // incomplete file elements and times that are not numbers
    "<Scanresult><Folder1><Foldername>A</Foldername><File1><Filename>a</Filename><TimeLow>"
    "</TimeLow><TimeHigh>1</TimeHigh></File1><File2><Filename>b</Filename><TimeLow>12x"
    "</TimeLow><TimeHigh>-3</TimeHigh></File2><File3><TimeLow>1</TimeLow></File3><File4>"
    "<Filename>never</Filename></File4></Folder1></Scanresult>",
    // an ampersand that starts no reference, behind a reference and a line end
    "<Scanresult><Folder1><Foldername>A&amp;&B\r\n&C</Foldername><File1><Filename>x&lt;&y"
    "</Filename></File1></Folder1></Scanresult>",
    // references of every kind, CDATA after whitespace, markup nested in the wrong places
    "<Scanresult><Folder1><Foldername>&#X41;&#65;&#x1F600;&#99999999999;&#x;end</Foldername>"
    "<File1><Filename>  <![CDATA[cd]]></Filename><TimeLow> 7</TimeLow><TimeHigh>0 </TimeHigh>"
    "<Write> true</Write><Folder1><Foldername>inner</Foldername></Folder1></File1><Folder2/>"
    "</Folder1><Folder2><Foldername><!-- only a comment --></Foldername><Foldername>C"
    "</Foldername></Folder2></Scanresult>",
    "<?xml version='1.0'?><?second?>\n<Scanresult/>",
    "junk<Scanresult/>",
    "<Scanresult/>junk",
    "<Scanresult/>junk<",
    "<Scanresult/><Other/>",
    // vertical tab and form feed are blanks like the others
    "<Scanresult\f><Folder1>\v<Foldername\v>A</Foldername\f></Folder1></Scanresult>\v\f",
    "<Scanresult></Scanresult >",
    "<Scanresult><Folder1 ><Foldername>A</Foldername ></Folder1\t></Scanresult>",
    // self-closing root, an empty folder name ending the list
    "<Scanresult/>",
    "<Scanresult><Folder1><Foldername/></Folder1><Folder2><Foldername>B</Foldername>"
    "</Folder2></Scanresult>",
    // no element: any node is a document (what Create writes first), a result without folders
    "<?xml version='1.0' encoding='UTF-8' ?>\n",
    "<!-- only a comment -->",
    "<![CDATA[only cdata]]>",
    "<![CDATa[not cdata but an unknown node>",
    // not well-formed
    "<Scanresult/></Other>",
    "text first<?xml version='1.0'?><Scanresult/>",
    "<!--><Scanresult/>",
    "<?><Scanresult/>",
    "<Scanresult><Folder1><Foldername>A</Foldername></Folder1></Scanresult></Scanresult><x/>",
    "",
    "   ",
    "<Scanresult>",
    "<Scanresult><Folder1></Folder2></Scanresult>",
    "<Scanresult><Folder1><Foldername>A</Foldername></Folder1>",
    "<Scanresult><1bad/></Scanresult>",
    "<Scanresult a=1></Scanresult>",
    "<Scanresult><!-- never closed </Scanresult>",
    "<Scanresult>text without end",
    "<Scanresult><Folder1><Foldername>B<?pi x?></Foldername></Folder1></Scanresult>",
    "<!-- c --><?xml version='1.0'?><Scanresult/>",
};

TEST(ScanResultReaderTest, AgreesWithTheDocumentClass) {
    quillbox::test::TempDir dir;
    int n = 0;
    for (const char* raw : kDocs) {
        std::string text(raw);
        const std::string path = dir.Write("doc" + std::to_string(++n) + ".xml", text);
        XmlConfigDocument doc;
        const bool domLoads = doc.Load(path);
        ScanResultIndex read;
        const bool readerLoads = ScanResultReader::ReadFile(path, read);
        ASSERT_EQ(readerLoads, domLoads) << "document " << n << ":\n" << text;
        ScanResultIndex fromText;
        EXPECT_EQ(ScanResultReader::ReadText(text, fromText), domLoads);
        if (!domLoads) {
            continue;
        }
        ScanResultIndex reference;
        reference.Build(doc);
        EXPECT_EQ(Describe(read), Describe(reference)) << "document " << n << ":\n" << text;
        EXPECT_EQ(Describe(fromText), Describe(reference)) << "document " << n;
    }
}

// Left out as they are read, the files not wanted do not change what a lookup of a wanted one
// answers: not where numbers repeat or leave gaps, nor past an incomplete file element.
TEST(ScanResultReaderTest, AReadOfTheWantedFilesAnswersForThemAsTheWholeRead) {
    quillbox::test::TempDir dir;
    using Wanted = ScanResultReader::Wanted;
    const Wanted wanting[] = {
        [](std::string_view, std::string_view) { return false; },
        [](std::string_view, std::string_view file) { return file.size() % 2 == 0; },
        [](std::string_view folder, std::string_view) { return folder.size() % 2 == 1; },
    };
    int n = 0;
    for (const char* raw : kDocs) {
        const std::string path = dir.Write("doc" + std::to_string(++n) + ".xml", raw);
        ScanResultIndex whole;
        if (!whole.Load(path)) {
            continue;
        }
        for (const Wanted& wanted : wanting) {
            ScanResultIndex part;
            ASSERT_TRUE(part.Load(path, ScanResultIndex::Lookups::Both, &wanted));
            for (const ScanFolder& folder : whole.Folders()) {
                for (std::size_t i = 0; i < folder.fileCount; ++i) {
                    const std::string_view file = whole.Name(whole.Files()[folder.firstFile + i]);
                    if (!wanted(folder.name, file)) {
                        continue;
                    }
                    EXPECT_EQ(part.FindTime(folder.name, file), whole.FindTime(folder.name, file))
                        << "document " << n << ": " << folder.name << "\\" << file;
                    EXPECT_EQ(part.Contains(folder.name, file), whole.Contains(folder.name, file))
                        << "document " << n << ": " << folder.name << "\\" << file;
                }
            }
            if (&wanted == &wanting[0]) {
                for (const ScanFile& kept : part.Files()) {
                    EXPECT_FALSE(kept.complete) << "document " << n;  // only those stay
                }
            }
        }
    }
}

TEST(ScanResultReaderTest, ANulByteEndsTheDocumentAsForTheDocumentClass) {
    quillbox::test::TempDir dir;
    const std::string good =
        "<Scanresult><Folder1><Foldername>A</Foldername></Folder1></Scanresult>";
    for (const std::string& text : {good + std::string(1, '\0') + "<junk",
                                    good.substr(0, 30) + std::string(1, '\0') + good.substr(30)}) {
        const std::string path = dir.Write("nul.xml", text);
        XmlConfigDocument doc;
        ScanResultIndex read;
        EXPECT_EQ(ScanResultReader::ReadFile(path, read), doc.Load(path));
    }
}

TEST(ScanResultReaderTest, DeepNestingIsRefusedLikeTheDocumentClass) {
    quillbox::test::TempDir dir;
    std::string text = "<Scanresult>";
    for (int i = 0; i < 2000; ++i) {
        text += "<a>";
    }
    for (int i = 0; i < 2000; ++i) {
        text += "</a>";
    }
    text += "</Scanresult>";
    const std::string path = dir.Write("deep.xml", text);
    XmlConfigDocument doc;
    ScanResultIndex read;
    EXPECT_EQ(ScanResultReader::ReadFile(path, read), doc.Load(path));
}

// The file is read in pieces of 64 KiB: every kind of node must read the same when it straddles
// the end of a piece, at each byte it can be cut at.
TEST(ScanResultReaderTest, NodesCutAtTheEndOfAPieceReadTheSame) {
    quillbox::test::TempDir dir;
    const std::string node =
        "<Folder1 k=\"a>b\" j='c\"d'><Foldername>A&amp;B &#x4e2d;</Foldername><!-- x -->"
        "<File1><Filename><![CDATA[<c>]]>d</Filename><TimeLow>42</TimeLow><TimeHigh>\r\n7"
        "</TimeHigh><Write>yes</Write></File1><File2><Filename>  spaced  </Filename><TimeLow>1"
        "</TimeLow><TimeHigh>2</TimeHigh></File2></Folder1>\n<Folder2><Foldername>Z"
        "</Foldername><File1><Filename>z</Filename><TimeLow>3</TimeLow><TimeHigh>4</TimeHigh>"
        "</File1></Folder2>";
    constexpr std::size_t kPiece = 64 * 1024;
    const std::string head = "<?xml version='1.0'?>\n<Scanresult>";
    for (std::size_t cut = 0; cut <= node.size(); ++cut) {
        // A comment and spaces put byte `cut` of the node at the end of a piece.
        const std::size_t pad = kPiece - head.size() - cut - 3;
        std::string text = head + "<!--" + std::string(pad - 7, ' ') + "-->" + "   " + node;
        text += "</Scanresult>\n";
        ASSERT_EQ(text.substr(kPiece - cut, node.size()), node);
        const std::string path = dir.Write("cut.xml", text);
        XmlConfigDocument doc;
        ASSERT_TRUE(doc.Load(path));
        ScanResultIndex reference;
        reference.Build(doc);
        ScanResultIndex read;
        ASSERT_TRUE(ScanResultReader::ReadFile(path, read)) << cut;
        EXPECT_EQ(Describe(read), Describe(reference)) << cut;
    }
}

}  // namespace
}  // namespace quillbox::client
