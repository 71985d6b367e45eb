#include "common/text/CFileNeu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/File.h"
#include "support/LockHolder.h"
#include "support/RecordedBoxes.h"
#include "support/TempDir.h"

namespace quillbox {
namespace {

class CFileNeuTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    test::RecordedBoxes boxes_;
};

constexpr unsigned kAppend = CFileNeu::modeCreate | CFileNeu::modeNoTruncate | CFileNeu::modeWrite;

TEST_F(CFileNeuTest, ModeFlagsHaveThePlatformValues) {
    EXPECT_EQ(kAppend, 0x3001u);
    EXPECT_EQ(CFileNeu::modeRead | CFileNeu::shareDenyNone, 0x40u);
    EXPECT_EQ(CFileNeu::modeWrite | CFileNeu::shareExclusive | CFileNeu::typeBinary, 0x8011u);
}

TEST_F(CFileNeuTest, WriteLineStoresOneBytePerCharacterAndCrLf) {
    const std::string path = dir_ / "greet.txt";
    CFileNeu f;
    ASSERT_TRUE(f.Open(path, CFileNeu::modeCreate | CFileNeu::modeWrite));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_TRUE(f.WriteLine("Grüße"));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(dir_.Read("greet.txt"), std::string("Gr\xFC\xDF"
                                                  "e\r\n"));

    ASSERT_TRUE(f.Open(path, CFileNeu::modeRead));
    std::string line;
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "Grüße");
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(CFileNeuTest, WriteTextWritesNoTerminatorAndNoZeroByte) {
    CFileNeu f;
    ASSERT_TRUE(f.Open(dir_ / "t.txt", CFileNeu::modeCreate | CFileNeu::modeWrite));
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

class CFileNeuReadLine : public CFileNeuTest, public ::testing::WithParamInterface<ReadLineCase> {};

TEST_P(CFileNeuReadLine, ReturnsLinesThenFalseLeavingOutUnchanged) {
    const ReadLineCase& c = GetParam();
    CFileNeu f;
    ASSERT_TRUE(f.Open(dir_.Write("in.txt", c.content), CFileNeu::modeRead));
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
    Cases, CFileNeuReadLine,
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

TEST_F(CFileNeuTest, ReadAllReturnsTheRestOfTheFile) {
    const std::string content = "first\r\nsecond\nthird\r\n\r\nlast\xE9";
    CFileNeu f;
    ASSERT_TRUE(f.Open(dir_.Write("all.txt", content), CFileNeu::modeRead));
    std::string line;
    ASSERT_TRUE(f.ReadLine(line));
    EXPECT_EQ(f.ReadAll(), "second\nthird\r\n\r\nlasté");
    EXPECT_EQ(f.ReadAll(), "");
    f.Close();
    EXPECT_EQ(f.ReadAll(), "");
}

// Lines are read ahead in blocks; raw reads and writes must still see the caller's position.
TEST_F(CFileNeuTest, ReadAndWriteAfterReadLineContinueAtTheLinesEnd) {
    const std::string path = dir_.Write("mix.txt", "one\r\ntwo\r\nthree\r\n");
    CFileNeu f;
    ASSERT_TRUE(f.Open(path, CFileNeu::modeReadWrite));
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

TEST_F(CFileNeuTest, ReadBlockReadsAtMost1280Bytes) {
    const std::string content(3000, 'z');
    CFileNeu f;
    ASSERT_TRUE(f.Open(dir_.Write("big.bin", content), CFileNeu::modeRead | CFileNeu::typeBinary));
    std::vector<char> buf(CFileNeu::kBlockSize);
    EXPECT_EQ(f.ReadBlock(buf.data()), 1280u);
    EXPECT_EQ(f.ReadBlock(buf.data()), 1280u);
    EXPECT_EQ(f.ReadBlock(buf.data()), 440u);
    EXPECT_EQ(f.ReadBlock(buf.data()), 0u);
}

TEST_F(CFileNeuTest, OperationsOnAClosedObjectDoNothing) {
    CFileNeu f;
    char buf[4];
    std::string line = "keep";
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    EXPECT_EQ(f.ReadBlock(std::vector<char>(CFileNeu::kBlockSize).data()), 0u);
    EXPECT_FALSE(f.Write("x", 1));
    EXPECT_FALSE(f.WriteLine("x"));
    EXPECT_FALSE(f.ReadLine(line));
    EXPECT_EQ(line, "keep");
    EXPECT_EQ(f.ReadAll(), "");
    f.SeekToEnd();
    f.Close();
    f.Close();
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(CFileNeuTest, AppendModeCreatesAndNeverTruncates) {
    const std::string path = dir_ / "log.txt";
    CFileNeu f;
    for (const char* text : {"a", "b"}) {
        ASSERT_TRUE(f.Open(path, kAppend));
        f.SeekToEnd();
        EXPECT_TRUE(f.WriteLine(text));
        f.Close();
    }
    EXPECT_EQ(dir_.Read("log.txt"), "a\r\nb\r\n");

    ASSERT_TRUE(f.Open(path, CFileNeu::modeCreate | CFileNeu::modeWrite));
    f.Close();
    EXPECT_EQ(dir_.Read("log.txt"), "");
}

TEST_F(CFileNeuTest, BackslashesInPathsWork) {
    std::filesystem::create_directory(dir_ / "sub");
    const std::string path = dir_.path() + "\\sub\\x.txt";
    CFileNeu f;
    ASSERT_TRUE(f.Open(path, kAppend));
    EXPECT_EQ(f.GetFilePath(), path);
    EXPECT_TRUE(f.WriteLine("x"));
    f.Close();
    EXPECT_EQ(dir_.Read("sub/x.txt"), "x\r\n");
}

TEST_F(CFileNeuTest, FailedOpenShowsExactlyOneBoxWithTheGermanText) {
    const std::string path = dir_.path() + "\\missing\\x.log";
    CFileNeu f;
    EXPECT_FALSE(f.Open(path, kAppend));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{
                                  "'Ungültiger Pfad' beim Zugriff auf die Datei '" + path + "'"});
    EXPECT_FALSE(f.WriteLine("lost"));
    EXPECT_EQ(boxes_.Texts().size(), 1u);
}

TEST_F(CFileNeuTest, OpenFailuresNameTheirCause) {
    const std::string missing = dir_ / "nofile.txt";
    CFileNeu f;
    EXPECT_FALSE(f.Open(missing, CFileNeu::modeRead));
    EXPECT_FALSE(f.Open(dir_.path(), CFileNeu::modeWrite));
    EXPECT_FALSE(f.Open(dir_.Write("bad.txt", ""), 0x3));  // no such access mode
    EXPECT_EQ(boxes_.Texts(),
              (std::vector<std::string>{
                  "'Datei nicht gefunden' beim Zugriff auf die Datei '" + missing + "'",
                  "'Zugriff verweigert' beim Zugriff auf die Datei '" + dir_.path() + "'",
                  "'Unbekannter Fehler' beim Zugriff auf die Datei '" + dir_ / "bad.txt" + "'"}));
}

TEST_F(CFileNeuTest, ReportFlagOffKeepsFailuresSilent) {
    CFileNeu f;
    EXPECT_TRUE(f.GetReportErrors());
    f.SetReportErrors(false);
    EXPECT_FALSE(f.Open(dir_ / "missing/x.log", kAppend));
    f.Remove(dir_.path());  // a folder cannot be removed as a file
    EXPECT_TRUE(boxes_.Texts().empty());
    f.SetReportErrors(true);
    EXPECT_FALSE(f.Open(dir_ / "missing/x.log", kAppend));
    EXPECT_EQ(boxes_.Texts().size(), 1u);
}

TEST_F(CFileNeuTest, ExclusiveOpenFailsWhileAnotherDescriptorHoldsTheFile) {
    const std::string path = dir_.Write("shared.txt", "x");
    CFileNeu holder;
    ASSERT_TRUE(holder.Open(path, CFileNeu::modeRead | CFileNeu::shareDenyWrite));
    CFileNeu other;
    EXPECT_TRUE(other.Open(path, CFileNeu::modeRead | CFileNeu::shareDenyNone));
    other.Close();
    EXPECT_FALSE(other.Open(path, CFileNeu::modeWrite | CFileNeu::shareExclusive));
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{
                                  "'SHARE-Verletzung' beim Zugriff auf die Datei '" + path + "'"});
    holder.Close();
    EXPECT_TRUE(other.Open(path, CFileNeu::modeWrite | CFileNeu::shareExclusive));
}

TEST_F(CFileNeuTest, ErrorTextsAreTheGermanTable) {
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
        EXPECT_EQ(CFileNeu::ErrorText(cause), expected[cause]) << cause;
    }
    EXPECT_EQ(CFileNeu::ErrorText(-1), "");
    EXPECT_EQ(CFileNeu::ErrorText(15), "");
    EXPECT_EQ(CFileNeu::ErrorMessage(platform::FileError::AccessDenied, "C:\\data\\x.txt"),
              "'Zugriff verweigert' beim Zugriff auf die Datei 'C:\\data\\x.txt'");
}

TEST_F(CFileNeuTest, ExistsAndPathExistsSeeFilesAndFolders) {
    const std::string file = dir_.Write("f.txt", "");
    for (const std::string& p : {file, dir_.path()}) {
        EXPECT_TRUE(CFileNeu::Exists(p)) << p;
        EXPECT_TRUE(CFileNeu::PathExists(p)) << p;
    }
    EXPECT_FALSE(CFileNeu::Exists(dir_ / "none"));
    EXPECT_FALSE(CFileNeu::PathExists(dir_ / "none"));
}

TEST_F(CFileNeuTest, CreateFolderPathCreatesEveryLevelWithEitherSeparator) {
    const std::string back = dir_.path() + "\\a\\b\\c";
    EXPECT_TRUE(CFileNeu::CreateFolderPath(back));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "a/b/c"));

    EXPECT_TRUE(CFileNeu::CreateFolderPath(dir_ / "x/y/z/"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "x/y/z"));

    EXPECT_TRUE(CFileNeu::CreateFolderPath(dir_.path() + "/m\\n"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "m/n"));

    // An existing path: nothing is created, still true.
    EXPECT_TRUE(CFileNeu::CreateFolderPath(back));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "a/b/c"));
}

TEST_F(CFileNeuTest, RenameAndRemove) {
    const std::string a = dir_.Write("a.txt", "A");
    const std::string b = dir_ / "b.txt";
    CFileNeu f;
    f.Rename(a, b);
    EXPECT_FALSE(CFileNeu::Exists(a));
    EXPECT_EQ(dir_.Read("b.txt"), "A");

    // Missing paths: nothing happens, nothing is reported.
    f.Rename(dir_ / "none", dir_ / "other");
    f.Remove(dir_ / "none");
    EXPECT_TRUE(boxes_.Texts().empty());

    f.Remove(b);
    EXPECT_FALSE(CFileNeu::Exists(b));
}

TEST_F(CFileNeuTest, RenameNeverReplacesAnExistingFile) {
    const std::string a = dir_.Write("a.txt", "A");
    const std::string b = dir_.Write("b.txt", "B");
    CFileNeu f;
    f.Rename(a, b);
    EXPECT_EQ(dir_.Read("a.txt"), "A");
    EXPECT_EQ(dir_.Read("b.txt"), "B");
    EXPECT_EQ(boxes_.Texts(), std::vector<std::string>{
                                  "'Zugriff verweigert' beim Zugriff auf die Datei '" + a + "'"});
}

TEST_F(CFileNeuTest, RemoveOfAFolderIsReported) {
    std::filesystem::create_directory(dir_ / "folder");
    CFileNeu f;
    f.Remove(dir_ / "folder");
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "folder"));
    EXPECT_EQ(boxes_.Texts().size(), 1u);
}

TEST_F(CFileNeuTest, GetFileLength) {
    CFileNeu f;
    EXPECT_EQ(f.GetFileLength(dir_ / "missing"), -1);
    EXPECT_EQ(f.GetFileLength(dir_.Write("empty", "")), 0);
    EXPECT_EQ(f.GetFileLength(dir_.Write("seven",
                                         "Gr\xFC\xDF"
                                         "e\r\n")),
              7);
    EXPECT_EQ(f.GetFileLength(dir_.path()), -1);
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(CFileNeuTest, GetFileLengthLeavesTheObjectsOwnFileOpen) {
    const std::string own = dir_.Write("own.txt", "abc\r\n");
    CFileNeu f;
    ASSERT_TRUE(f.Open(own, CFileNeu::modeRead));
    EXPECT_EQ(f.GetFileLength(dir_.Write("other", "12")), 2);
    std::string line;
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "abc");
}

TEST_F(CFileNeuTest, IsInUseWhileAnotherProcessHoldsTheFile) {
    const std::string path = dir_.Write("busy.txt", "content");
    CFileNeu f;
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

TEST_F(CFileNeuTest, IsInUseSwitchesReportingOffForGood) {
    CFileNeu f;
    EXPECT_FALSE(f.IsInUse(dir_ / "missing"));
    EXPECT_FALSE(f.GetReportErrors());
    EXPECT_FALSE(f.Open(dir_ / "missing/x", kAppend));
    EXPECT_TRUE(boxes_.Texts().empty());
}

TEST_F(CFileNeuTest, OpeningAgainClosesTheFirstFile) {
    const std::string a = dir_.Write("a.txt", "A\r\n");
    const std::string b = dir_.Write("b.txt", "B\r\n");
    CFileNeu f;
    ASSERT_TRUE(f.Open(a, CFileNeu::modeRead | CFileNeu::shareExclusive));
    ASSERT_TRUE(f.Open(b, CFileNeu::modeRead));
    std::string line;
    EXPECT_TRUE(f.ReadLine(line));
    EXPECT_EQ(line, "B");
    CFileNeu other;
    EXPECT_TRUE(other.Open(a, CFileNeu::modeWrite | CFileNeu::shareExclusive));
}

}  // namespace
}  // namespace quillbox
