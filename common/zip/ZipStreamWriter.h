// Produces a ZIP archive of files as a stream of bytes, without an archive file: byte for byte
// what ZipArchiveWriter writes for the same files. An entry's checksum and sizes precede its data,
// so every entry is deflated once before the first byte can be read (Prepare); the deflated data
// is kept in memory up to a budget, and entries beyond it are deflated a second time while they
// are read, so a file of many GiB never has to fit in memory. One thread at a time; it may be
// handed to another thread between calls.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/zip/ByteSource.h"

namespace quillbox {

struct ZipSourceFile {
    std::string entryName;  // "\" becomes "/"
    std::string path;
    // When set, path lies below this folder and is opened without following a link on the way.
    std::string root = {};
};

class ZipStreamWriter : public ByteSource {
  public:
    static constexpr std::size_t kDefaultMemoryBudget = 8u << 20;

    struct Options {
        // Deflated bytes kept in memory for all entries together.
        std::size_t memoryBudget = kDefaultMemoryBudget;
        // A source that cannot be opened or read is left out (and the others still go);
        // otherwise it fails the whole archive.
        bool leaveOutUnreadable = false;
    };
    enum class State { Preparing, Ready, Failed };

    explicit ZipStreamWriter(std::vector<ZipSourceFile> sources);
    ZipStreamWriter(std::vector<ZipSourceFile> sources, Options options);
    ~ZipStreamWriter() override;
    ZipStreamWriter(const ZipStreamWriter&) = delete;
    ZipStreamWriter& operator=(const ZipStreamWriter&) = delete;

    // Deflates about sourceBytes more of the sources (all of them by default), and stops early
    // once cancel is set (the state then stays Preparing). Ready when every entry is known.
    State Prepare(std::uint64_t sourceBytes = UINT64_MAX,
                  const std::atomic<bool>* cancel = nullptr);
    State CurrentState() const;
    // Some entry's data is deflated again while it is read (reading then costs deflate time).
    bool DeflatesWhileReading() const;
    // Once Ready: the archive's length and the names of the entries it holds.
    std::uint64_t ArchiveSize() const;
    std::uint64_t ContentSize() const;  // the entries' uncompressed bytes
    std::vector<std::string> EntryNames() const;

    // The archive's next bytes; nothing before Ready. A source that changed between the two
    // deflate passes fails the stream (its checksum or size no longer matches its header).
    std::size_t Read(std::uint8_t* out, std::size_t count) override;
    bool Failed() const override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quillbox
