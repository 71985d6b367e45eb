#include "common/text/TextFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "platform/File.h"
#include "support/LockHolder.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

class TextFileTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

std::string GermanText(const char* cause, const std::string& path) {
    return "'" + std::string(cause) + "' beim Zugriff auf die Datei '" + path + "'";
}

constexpr unsigned kAppend = TextFile::modeCreate | TextFile::modeNoTruncate | TextFile::modeWrite;

TEST_F(TextFileTest, ModeFlagsHaveThePlatformValues) {
    EXPECT_EQ(kAppend, 0x3001u);
    EXPECT_EQ(TextFile::modeRead | TextFile::shareDenyNone, 0x40u);
    EXPECT_EQ(TextFile::modeWrite | TextFile::shareExclusive | TextFile::typeBinary, 0x8011u);
}

TEST_F(TextFileTest, WriteLineStoresOneBytePerCharacterAndCrLf) {
    const std::string path = dir_ / "greet.txt";
    TextFile f;
    ASSERT_TRUE(f.Open(path, TextFile::modeCreate | TextFile::modeWrite));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_TRUE(f.WriteLine("Grüße"));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(dir_.Read("greet.txt"), std::string("Gr\xFC\xDF"
                                                  "e\r\n"));

    ASSERT_TRUE(f.Open(path, TextFile::modeRead));
    std::string line;
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "Grüße");
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_TRUE(f.LastStatus().Ok()) << f.LastStatus();
}

TEST_F(TextFileTest, WriteTextWritesNoTerminatorAndNoZeroByte) {
    TextFile f;
    ASSERT_TRUE(f.Open(dir_ / "t.txt", TextFile::modeCreate | TextFile::modeWrite));
    EXPECT_TRUE(f.WriteText("ab"));
    EXPECT_TRUE(f.WriteText(""));
    EXPECT_TRUE(f.WriteText("ä"));
    f.Close();
    EXPECT_EQ(dir_.Read("t.txt"), "ab\xE4");
}

struct ReadLineCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;  // what ReadLine returns before it says false
};

class TextFileReadLine : public TextFileTest, public ::testing::WithParamInterface<ReadLineCase> {};

TEST_P(TextFileReadLine, ReturnsLinesThenFalseLeavingOutUnchanged) {
    const ReadLineCase& c = GetParam();
    TextFile f;
    ASSERT_TRUE(f.Open(dir_.Write("in.txt", c.content), TextFile::modeRead));
    std::vector<std::string> got;
    std::string line;
    while (f.ReadLine(line)) {
        got.push_back(line);
        line = "untouched";
    }
    EXPECT_EQ(got, c.lines);
    if (!got.empty()) {
        EXPECT_EQ(line, "untouched");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextFileReadLine,
    ::testing::Values(
        ReadLineCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
        ReadLineCase{"LoneLineFeeds", "one\ntwo\nthree\n", {"one", "two", "three"}},
        ReadLineCase{"EmptyLineEndsReading", "one\n\nthree\n", {"one"}},
        ReadLineCase{"EmptyCrLfLineIsALine", "one\r\n\r\nthree\r\n", {"one", "", "three"}},
        ReadLineCase{"SingleCharacter", "X", {}},
        ReadLineCase{"SingleCharacterWithCrLf", "X\r\n", {"X"}},
        ReadLineCase{"TwoCharactersWithoutBreak", "XY", {"XY"}},
        ReadLineCase{"LastCharacterAloneIsLost", "one\r\nZ", {"one"}},
        ReadLineCase{"OnlyOneCarriageReturnRemoved", "a\r\r\n", {"a\r"}},
        ReadLineCase{"EmptyFile", "", {}}, ReadLineCase{"Latin1Bytes", "\xE4\xF6\xFC\r\n", {"äöü"}},
        // Longer than the read-ahead, so a line crosses a refill.
        ReadLineCase{
            "LongLine", std::string(5000, 'a') + "\r\nb\r\n", {std::string(5000, 'a'), "b"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextFileTest, ReadAllReturnsTheRestOfTheFile) {
    const std::string content = "first\r\nsecond\nthird\r\n\r\nlast\xE9";
    TextFile f;
    ASSERT_TRUE(f.Open(dir_.Write("all.txt", content), TextFile::modeRead));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(f.ReadAll(), "second\nthird\r\n\r\nlasté");
    EXPECT_EQ(f.ReadAll(), "");
    f.Close();
    EXPECT_EQ(f.ReadAll(), "");
}

// Lines are read ahead in blocks; raw reads and writes must still see the caller's position.
TEST_F(TextFileTest, ReadAndWriteAfterReadLineContinueAtTheLinesEnd) {
    const std::string path = dir_.Write("mix.txt", "one\r\ntwo\r\nthree\r\n");
    TextFile f;
    ASSERT_TRUE(f.Open(path, TextFile::modeReadWrite));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    char buf[3];
    ASSERT_EQ(f.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "two");
    EXPECT_TRUE(f.WriteText("!!"));
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "three");
    f.SeekToEnd();
    EXPECT_TRUE(f.WriteLine("four"));
    f.Close();
    EXPECT_EQ(dir_.Read("mix.txt"), "one\r\ntwo!!three\r\nfour\r\n");
}

TEST_F(TextFileTest, ReadBlockReadsAtMost1280Bytes) {
    const std::string content(3000, 'z');
    TextFile f;
    ASSERT_TRUE(f.Open(dir_.Write("big.bin", content), TextFile::modeRead | TextFile::typeBinary));
    std::vector<char> buf(TextFile::kBlockSize);
    EXPECT_EQ(f.ReadBlock(buf.data()), 1280u);
    EXPECT_EQ(f.ReadBlock(buf.data()), 1280u);
    EXPECT_EQ(f.ReadBlock(buf.data()), 440u);
    EXPECT_EQ(f.ReadBlock(buf.data()), 0u);
}

TEST_F(TextFileTest, OperationsOnAClosedObjectDoNothing) {
    TextFile f;
    char buf[4];
    std::string line = "keep";
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(f.ReadBlock(std::vector<char>(TextFile::kBlockSize).data()), 0u);
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_FALSE(f.WriteLine("x"));
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_EQ(line, "keep");
    EXPECT_EQ(f.ReadAll(), "");
    EXPECT_TRUE(f.SeekToEnd());
    EXPECT_TRUE(f.Close());
    EXPECT_TRUE(f.Close());
}

TEST_F(TextFileTest, AppendModeCreatesAndNeverTruncates) {
    const std::string path = dir_ / "log.txt";
    TextFile f;
    for (const char* text : {"a", "b"}) {
        ASSERT_TRUE(f.Open(path, kAppend));
        f.SeekToEnd();
        EXPECT_TRUE(f.WriteLine(text));
        f.Close();
    }
    EXPECT_EQ(dir_.Read("log.txt"), "a\r\nb\r\n");

    ASSERT_TRUE(f.Open(path, TextFile::modeCreate | TextFile::modeWrite));
    f.Close();
    EXPECT_EQ(dir_.Read("log.txt"), "");
}

TEST_F(TextFileTest, BackslashesInPathsWork) {
    std::filesystem::create_directory(dir_ / "sub");
    const std::string path = dir_.path() + "\\sub\\x.txt";
    TextFile f;
    ASSERT_TRUE(f.Open(path, kAppend));
    EXPECT_EQ(f.GetFilePath(), path);
    EXPECT_TRUE(f.WriteLine("x"));
    f.Close();
    EXPECT_EQ(dir_.Read("sub/x.txt"), "x\r\n");
}

TEST_F(TextFileTest, AFailedOpenComesBackWithCauseErrnoAndTheGermanText) {
    const std::string path = dir_.path() + "\\missing\\x.log";
    TextFile f;
    const Status opened = f.Open(path, kAppend);
    EXPECT_FALSE(opened.Ok());
    EXPECT_EQ(opened.Code(), static_cast<int>(platform::FileError::BadPath));
    EXPECT_EQ(opened.Errno(), ENOENT);
    EXPECT_EQ(opened.Message(), GermanText("Ungültiger Pfad", path));
    EXPECT_EQ(f.LastStatus(), opened);
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.WriteLine("lost"));
}

TEST_F(TextFileTest, OpenFailuresNameTheirCause) {
    const std::string missing = dir_ / "nofile.txt";
    TextFile f;
    const std::vector<std::string> texts = {
        f.Open(missing, TextFile::modeRead).Message(),
        f.Open(dir_.path(), TextFile::modeWrite).Message(),
        f.Open(dir_.Write("bad.txt", ""), 0x3).Message(),  // no such access mode
    };
    EXPECT_EQ(texts,
              (std::vector<std::string>{GermanText("Datei nicht gefunden", missing),
                                        GermanText("Zugriff verweigert", dir_.path()),
                                        GermanText("Unbekannter Fehler", dir_ / "bad.txt")}));
}

TEST_F(TextFileTest, ExclusiveOpenFailsWhileAnotherDescriptorHoldsTheFile) {
    const std::string path = dir_.Write("shared.txt", "x");
    TextFile holder;
    ASSERT_TRUE(holder.Open(path, TextFile::modeRead | TextFile::shareDenyWrite));
    TextFile other;
    EXPECT_TRUE(other.Open(path, TextFile::modeRead | TextFile::shareDenyNone));
    other.Close();
    EXPECT_EQ(other.Open(path, TextFile::modeWrite | TextFile::shareExclusive).Message(),
              GermanText("SHARE-Verletzung", path));
    holder.Close();
    EXPECT_TRUE(other.Open(path, TextFile::modeWrite | TextFile::shareExclusive));
}

TEST_F(TextFileTest, ErrorTextsAreTheGermanTable) {
    const std::vector<std::string> expected = {
        "Kein Fehler",
        "Unbekannter Fehler",
        "Datei nicht gefunden",
        "Ungültiger Pfad",
        "Zu viele offene Dateien",
        "Zugriff verweigert",
        "Ungültiger File-Handler",
        "Aktuelles Verzeichnis kann nicht gelöscht werden",
        "Keine weiteren Directory-Einträge möglich",
        "File-Pointer kann nicht gesetzt werden",
        "Hardware Fehler",
        "SHARE-Verletzung",
        "Gelockte Datei erneut gelockt",
        "Speichermedium voll",
        "Datei-Ende erreicht",
    };
    for (int cause = 0; cause < static_cast<int>(expected.size()); ++cause) {
        EXPECT_EQ(TextFile::ErrorText(cause), expected[cause]) << cause;
    }
    EXPECT_EQ(TextFile::ErrorText(-1), "");
    EXPECT_EQ(TextFile::ErrorText(15), "");
    EXPECT_EQ(TextFile::ErrorMessage(platform::FileError::AccessDenied, "C:\\data\\x.txt"),
              "'Zugriff verweigert' beim Zugriff auf die Datei 'C:\\data\\x.txt'");
}

TEST_F(TextFileTest, ExistsAndPathExistsSeeFilesAndFolders) {
    const std::string file = dir_.Write("f.txt", "");
    for (const std::string& p : {file, dir_.path()}) {
        EXPECT_TRUE(TextFile::Exists(p)) << p;
        EXPECT_TRUE(TextFile::PathExists(p)) << p;
    }
    EXPECT_FALSE(TextFile::Exists(dir_ / "none"));
    EXPECT_FALSE(TextFile::PathExists(dir_ / "none"));
}

TEST_F(TextFileTest, CreateFolderPathCreatesEveryLevelWithEitherSeparator) {
    const std::string back = dir_.path() + "\\a\\b\\c";
    EXPECT_TRUE(TextFile::CreateFolderPath(back));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "a/b/c"));

    EXPECT_TRUE(TextFile::CreateFolderPath(dir_ / "x/y/z/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "x/y/z"));

    EXPECT_TRUE(TextFile::CreateFolderPath(dir_.path() + "/m\\n"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "m/n"));

    // An existing path: nothing is created, still true.
    EXPECT_TRUE(TextFile::CreateFolderPath(back));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "a/b/c"));
}

TEST_F(TextFileTest, RenameAndRemove) {
    const std::string a = dir_.Write("a.txt", "A");
    const std::string b = dir_ / "b.txt";
    TextFile f;
    EXPECT_TRUE(f.Rename(a, b));
    EXPECT_FALSE(TextFile::Exists(a));
    EXPECT_EQ(dir_.Read("b.txt"), "A");

    // Missing paths: nothing happens, nothing fails.
    EXPECT_TRUE(f.Rename(dir_ / "none", dir_ / "other"));
    EXPECT_TRUE(f.Remove(dir_ / "none"));

    EXPECT_TRUE(f.Remove(b));
    EXPECT_FALSE(TextFile::Exists(b));
}

TEST_F(TextFileTest, RenameNeverReplacesAnExistingFile) {
    const std::string a = dir_.Write("a.txt", "A");
    const std::string b = dir_.Write("b.txt", "B");
    TextFile f;
    EXPECT_EQ(f.Rename(a, b).Message(), GermanText("Zugriff verweigert", a));
    EXPECT_EQ(dir_.Read("a.txt"), "A");
    EXPECT_EQ(dir_.Read("b.txt"), "B");
}

TEST_F(TextFileTest, RemoveOfAFolderIsReported) {
    std::filesystem::create_directory(dir_ / "folder");
    TextFile f;
    EXPECT_EQ(f.Remove(dir_ / "folder").Code(),
              static_cast<int>(platform::FileError::AccessDenied));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder"));
}

TEST_F(TextFileTest, GetFileLength) {
    TextFile f;
    EXPECT_EQ(f.GetFileLength(dir_ / "missing"), -1);
    EXPECT_EQ(f.GetFileLength(dir_.Write("empty", "")), 0);
    EXPECT_EQ(f.GetFileLength(dir_.Write("seven",
                                         "Gr\xFC\xDF"
                                         "e\r\n")),
              7);
    EXPECT_EQ(f.GetFileLength(dir_.path()), -1);
    EXPECT_TRUE(f.LastStatus().Ok());  // a file that cannot be opened has no length, silently
}

TEST_F(TextFileTest, GetFileLengthLeavesTheObjectsOwnFileOpen) {
    const std::string own = dir_.Write("own.txt", "abc\r\n");
    TextFile f;
    ASSERT_TRUE(f.Open(own, TextFile::modeRead));
    EXPECT_EQ(f.GetFileLength(dir_.Write("other", "12")), 2);
    std::string line;
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "abc");
}

TEST_F(TextFileTest, IsInUseWhileAnotherProcessHoldsTheFile) {
    const std::string path = dir_.Write("busy.txt", "content");
    TextFile f;
    EXPECT_FALSE(f.IsInUse(dir_ / "missing"));
    EXPECT_FALSE(f.IsInUse(path));
    {
        // Another process opens the file exclusively, as a program that keeps it in use would.
        test::LockHolder child([&](const test::LockHolder::Hold& hold) {
            platform::File file;
            platform::File::Mode mode;
            mode.access = platform::File::Access::Write;
            mode.share = platform::File::Share::Exclusive;
            hold(file.Open(path, mode) == platform::FileError::None);
        });
        ASSERT_TRUE(child.Ready());
        EXPECT_TRUE(f.IsInUse(path));
        child.Release();
        EXPECT_FALSE(f.IsInUse(path));
    }
    EXPECT_EQ(dir_.Read("busy.txt"), "content");
}

TEST_F(TextFileTest, OpeningAgainClosesTheFirstFile) {
    const std::string a = dir_.Write("a.txt", "A\r\n");
    const std::string b = dir_.Write("b.txt", "B\r\n");
    TextFile f;
    ASSERT_TRUE(f.Open(a, TextFile::modeRead | TextFile::shareExclusive));
    ASSERT_TRUE(f.Open(b, TextFile::modeRead));
    std::string line;
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "B");
    TextFile other;
    EXPECT_TRUE(other.Open(a, TextFile::modeWrite | TextFile::shareExclusive));
}

}  // namespace
}  // namespace quillbox
