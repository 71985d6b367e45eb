// The file class of every program: no failure escapes as an exception; a failure comes back as a
// Status (the cause, errno, the German text) and stays as LastStatus, for the caller to log or
// hand up; nothing is shown here. Text lines are 8-bit with CR LF.
// One thread at a time; the object owns its open file and closes it at destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/status/Status.h"
#include "platform/File.h"

namespace quillbox {

class TextFile {
  public:
    // Open flags, numbered like the platform file class the callers were written against.
    static constexpr unsigned modeRead = 0x0000;
    static constexpr unsigned modeWrite = 0x0001;
    static constexpr unsigned modeReadWrite = 0x0002;
    static constexpr unsigned shareCompat = 0x0000;  // behaves like shareExclusive
    static constexpr unsigned shareExclusive = 0x0010;
    static constexpr unsigned shareDenyWrite = 0x0020;
    static constexpr unsigned shareDenyRead = 0x0030;
    static constexpr unsigned shareDenyNone = 0x0040;
    static constexpr unsigned modeCreate = 0x1000;
    static constexpr unsigned modeNoTruncate = 0x2000;
    static constexpr unsigned typeText = 0x4000;
    static constexpr unsigned typeBinary = 0x8000;

    // The transfer unit of ReadBlock.
    static constexpr std::size_t kBlockSize = 1280;

    TextFile();
    virtual ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    Status Open(const std::string& path, unsigned flags);
    virtual Status Close();
    bool IsOpen() const { return open_; }
    const std::string& GetFilePath() const { return path_; }

    Status SeekToEnd();
    // Fewer bytes than asked at the end of the file or on a failure (LastStatus).
    std::size_t Read(void* buffer, std::size_t count);
    std::size_t ReadBlock(void* buffer);  // buffer holds at least kBlockSize bytes
    Status Write(const void* data, std::size_t count);
    // UTF-8 text stored as one byte per character (characters above U+00FF do not survive).
    Status WriteText(const std::string& text);
    Status WriteLine(const std::string& text);  // the text and CR LF
    // One line without its LF and CR; false (out unchanged) for a piece shorter than two
    // characters: the end of the file, a lone LF, a single last character, or a failure
    // (LastStatus).
    bool ReadLine(std::string& out);
    std::string ReadAll();  // the rest of the file, byte for character, line breaks kept

    static bool Exists(const std::string& path);      // file or folder
    static bool PathExists(const std::string& path);  // file or folder
    // Creates every missing folder along the path ("\" or "/" between the parts); true.
    static bool CreateFolderPath(const std::string& path);
    // Both succeed without doing anything for a missing path. Rename never replaces an existing
    // target (a failure).
    Status Rename(const std::string& oldPath, const std::string& newPath);
    Status Remove(const std::string& path);  // files only; a folder is a failure
    // -1 when it cannot be opened (no failure kept) or measured (LastStatus); the object's own
    // file stays as it is.
    std::int64_t GetFileLength(const std::string& path);
    // Another process or open file holds the file locked.
    bool IsInUse(const std::string& path);

    // The last failure of an operation of this object; success before the first one.
    const Status& LastStatus() const { return lastStatus_; }
    static std::string ErrorText(int cause);
    // "'<text>' beim Zugriff auf die Datei '<path>'"
    static std::string ErrorMessage(platform::FileError cause, const std::string& path);

    // Files this object opens for writing are for their owner alone (0600), also ones that
    // existed before: logs.
    void SetOwnerOnly(bool on) { ownerOnly_ = on; }

  private:
    // Puts the file position back to where the caller is when bytes were read ahead.
    bool DropReadAhead();
    // Next byte of the file through the read-ahead buffer; false at the end or on failure.
    bool NextByte(char& c);
    // Keeps the failure (code: the cause, the errno behind it, ErrorMessage) and returns it.
    Status Fail(platform::FileError cause, const std::string& path, int sysErrno = 0);

    Status lastStatus_;
    bool ownerOnly_ = false;
    std::string terminator_;
    bool open_ = false;

    platform::File file_;
    std::string path_;
    std::string readAhead_;
    std::size_t readAheadPos_ = 0;
    std::int64_t filePos_ = 0;  // position of the descriptor (after any read-ahead)
};

}  // namespace quillbox
