#include "common/zip/ContainerUnpacker.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <vector>

#include "common/zip/ZipCentralRecord.h"
#include "common/zip/ZipEntryInfo.h"
#include "common/zip/ZipRecords.h"
#include "platform/BelowRoot.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox {

namespace {

constexpr std::size_t kWriteBuffer = 256u << 10;
constexpr std::size_t kInflatePiece = 64u << 10;
// A transfer container has one entry; several are tolerated, but not a directory that only
// costs memory.
constexpr std::size_t kMaxCentralBytes = 4u << 20;
constexpr std::uint16_t kEncryptedFlag = 1u << 0;
constexpr std::uint16_t kDescriptorFlag = 1u << 3;

std::uint64_t Le(const std::string& s, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    }
    return v;
}

// The most deflated bytes an encoder makes of size bytes: stored blocks cost 5 bytes per 64 KiB,
// with room to spare for any encoder.
std::uint64_t DeflatedBound(std::uint64_t size) {
    const std::uint64_t spare = size / 64 + 1024;
    return size > UINT64_MAX - spare ? UINT64_MAX : size + spare;
}

// The values of a local header's zip64 field: uncompressed, then compressed size.
bool LocalZip64Sizes(const std::string& extra, std::uint64_t& uncompressed,
                     std::uint64_t& compressed) {
    std::size_t pos = 0;
    while (pos + 4 <= extra.size()) {
        const std::uint64_t tag = Le(extra, pos, 2);
        const std::size_t size = static_cast<std::size_t>(Le(extra, pos + 2, 2));
        if (pos + 4 + size > extra.size()) {
            return false;
        }
        if (tag == 0x0001 && size >= 16) {
            uncompressed = Le(extra, pos + 4, 8);
            compressed = Le(extra, pos + 12, 8);
            return true;
        }
        pos += 4 + size;
    }
    return false;
}

}  // namespace

struct ContainerUnpacker::Impl {
    enum class State {
        Signature,  // the next record's four signature bytes
        LocalHeader,
        Data,
        CentralRecord,
        Zip64End,
        Zip64Locator,
        End,
        Done,
        Failed
    };
    struct Entry {
        std::uint64_t offset = 0;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint32_t crc = 0;  // as the local header says
        std::uint64_t compressed = 0, uncompressed = 0;
        bool zip64 = false;
        std::string localExtra;
        // What the data gave.
        std::uint32_t actualCrc = 0;
        std::uint64_t actualIn = 0, actualOut = 0;
    };

    std::string path;
    State state = State::Signature;
    std::string record;          // bytes of the record being collected
    std::size_t want = 4;        // how many it needs
    std::uint64_t position = 0;  // archive offset of the next byte
    std::vector<Entry> entries;
    std::vector<zip::CentralRecord> central;
    std::uint64_t centralStart = 0, centralBytes = 0;
    bool zip64End = false;
    std::uint64_t zip64Count = 0, zip64CentralOffset = 0;
    std::uint64_t endCount = 0, endCentralSize = 0, endCentralOffset = 0;

    z_stream z{};
    bool inflating = false;
    platform::File file;
    bool fileCreated = false;
    std::vector<std::uint8_t> buffer;
    platform::FileError writeError = platform::FileError::None;
    bool finished = false;
    bool ownerOnly = false;
    std::string root;  // empty: the path is used as it is
    std::uint64_t entryLimit = kNoLimit;
    Refusal refusal = Refusal::None;

    ~Impl() { EndInflate(); }
    void EndInflate() {
        if (inflating) {
            inflateEnd(&z);
            inflating = false;
        }
    }
    void Fail() {
        state = State::Failed;
        EndInflate();
        file.Close();
        buffer.clear();
        buffer.shrink_to_fit();
        RemoveFile();
    }
    void RemoveFile() {
        if (fileCreated) {
            Delete();
            fileCreated = false;
        }
    }
    bool Delete() const {
        return root.empty() ? platform::fs::Delete(path) : platform::fs::DeleteBelow(root, path);
    }
    bool MakeParent(const std::string& parent) const {
        return root.empty() ? platform::fs::CreateFolderPath(parent)
                            : platform::fs::CreateFolderPathBelow(root, parent);
    }
    platform::FileError OpenFile(const platform::File::Mode& mode) {
        return root.empty() ? file.Open(path, mode) : file.OpenBelow(root, path, mode);
    }
    // The record is read: the next one starts with its signature.
    void NextRecord() {
        state = State::Signature;
        want = 4;
        record.clear();
    }
    bool Emit(const std::uint8_t* data, std::size_t n);
    bool FlushBuffer();
    bool BeginEntry();
    std::size_t TakeData(const std::uint8_t* data, std::size_t n);
    bool EntryDataEnded();
    void Collected();
};

bool ContainerUnpacker::Impl::FlushBuffer() {
    if (!buffer.empty()) {
        const platform::FileError e = file.Write(buffer.data(), buffer.size());
        buffer.clear();
        if (e != platform::FileError::None) {
            writeError = e;
            return false;
        }
    }
    return true;
}

bool ContainerUnpacker::Impl::Emit(const std::uint8_t* data, std::size_t n) {
    Entry& e = entries.back();
    e.actualCrc = static_cast<std::uint32_t>(crc32(e.actualCrc, data, static_cast<uInt>(n)));
    e.actualOut += n;
    if (e.actualOut > e.uncompressed) {
        return false;  // more than the header announced
    }
    if (buffer.size() + n > kWriteBuffer && !FlushBuffer()) {
        return false;
    }
    if (n >= kWriteBuffer) {
        const platform::FileError err = file.Write(data, n);
        if (err != platform::FileError::None) {
            writeError = err;
            return false;
        }
        return true;
    }
    buffer.insert(buffer.end(), data, data + n);
    return true;
}

// The local header is complete: checks it and opens the file afresh for this entry's content.
bool ContainerUnpacker::Impl::BeginEntry() {
    Entry e;
    e.offset = position - record.size();
    e.flags = static_cast<std::uint16_t>(Le(record, 6, 2));
    e.method = static_cast<std::uint16_t>(Le(record, 8, 2));
    e.crc = static_cast<std::uint32_t>(Le(record, 14, 4));
    e.compressed = Le(record, 18, 4);
    e.uncompressed = Le(record, 22, 4);
    const std::size_t nameLength = static_cast<std::size_t>(Le(record, 26, 2));
    const std::string name = record.substr(30, nameLength);
    e.localExtra = record.substr(30 + nameLength);
    if ((e.flags & kEncryptedFlag) != 0 ||
        (e.method != zip::kMethodStored && e.method != zip::kMethodDeflated) ||
        (!name.empty() && name.back() == '/') || !central.empty()) {
        return false;  // no password, no other method, no folder, nothing after the directory
    }
    std::uint64_t big = 0, bigCompressed = 0;
    e.zip64 = LocalZip64Sizes(e.localExtra, big, bigCompressed);
    if (e.uncompressed == zip::kZip64Marker || e.compressed == zip::kZip64Marker) {
        if (!e.zip64) {
            return false;
        }
        e.uncompressed = big;
        e.compressed = bigCompressed;
    }
    // Sizes that follow the data would be known only once it is inflated: the bound on what an
    // entry becomes has to hold before its first byte is written.
    if ((e.flags & kDescriptorFlag) != 0 ||
        (e.method == zip::kMethodStored && e.compressed != e.uncompressed) ||
        (e.method == zip::kMethodDeflated && e.compressed > DeflatedBound(e.uncompressed))) {
        refusal = Refusal::UndeclaredSize;
        return false;
    }
    if (e.uncompressed > entryLimit) {
        refusal = Refusal::OverLimit;
        return false;
    }
    e.actualCrc = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    entries.push_back(std::move(e));

    // Every entry starts the file anew: the last one wins.
    file.Close();
    buffer.clear();
    if (!fileCreated) {
        const std::string parent(platform::ParentPart(path));
        if (!parent.empty() && !platform::fs::IsFolder(parent) && !MakeParent(parent)) {
            writeError = platform::FileError::BadPath;
            return false;
        }
        // A leftover (read-only, or a link planted there) is replaced, never written through.
        Delete();
    }
    platform::File::Mode mode;
    mode.access = platform::File::Access::Write;
    mode.create = true;
    mode.truncate = true;
    mode.ownerOnly = ownerOnly;
    platform::FileError opened = OpenFile(mode);
    if (opened == platform::FileError::BadPath || opened == platform::FileError::FileNotFound) {
        // A folder made just now can go again before the file is in it (a scan removes empty
        // folders): once more, with the folder made anew.
        const std::string parent(platform::ParentPart(path));
        if (!parent.empty() && MakeParent(parent)) {
            opened = OpenFile(mode);
        }
    }
    if (opened != platform::FileError::None) {
        writeError = opened;
        return false;
    }
    fileCreated = true;
    // A small file is written in one piece, without a large buffer to allocate and touch.
    buffer.reserve(static_cast<std::size_t>(
        std::clamp<std::uint64_t>(entries.back().uncompressed, 4096, kWriteBuffer)));
    if (entries.back().method == zip::kMethodDeflated) {
        if (inflating) {
            inflateReset(&z);
        } else {
            z = z_stream{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
                return false;
            }
            inflating = true;
        }
    }
    return true;
}

bool ContainerUnpacker::Impl::EntryDataEnded() {
    Entry& e = entries.back();
    if (!FlushBuffer()) {
        return false;
    }
    if (e.actualIn != e.compressed || e.actualOut != e.uncompressed || e.actualCrc != e.crc) {
        return false;
    }
    NextRecord();
    return true;
}

// Entry data: consumes what belongs to the entry and returns how much that was; the rest
// belongs to the next record. Fails the unpack on a data error.
std::size_t ContainerUnpacker::Impl::TakeData(const std::uint8_t* data, std::size_t n) {
    Entry& e = entries.back();
    if (e.method == zip::kMethodStored) {
        const std::size_t take =
            static_cast<std::size_t>(std::min<std::uint64_t>(n, e.compressed - e.actualIn));
        e.actualIn += take;
        if (!Emit(data, take) || (e.actualIn == e.compressed && !EntryDataEnded())) {
            Fail();
        }
        return take;
    }
    const std::size_t offered =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, e.compressed - e.actualIn));
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(offered);
    std::array<std::uint8_t, kInflatePiece> out;
    int rc = Z_OK;
    do {
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            Fail();
            return n;
        }
        const std::size_t produced = out.size() - z.avail_out;
        if (produced > 0 && !Emit(out.data(), produced)) {
            Fail();
            return n;
        }
        if (rc == Z_BUF_ERROR && produced == 0) {
            break;
        }
    } while (rc != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    const std::size_t used = offered - z.avail_in;
    e.actualIn += used;
    if (rc == Z_STREAM_END) {
        if (!EntryDataEnded()) {
            Fail();
        }
    } else if (e.actualIn == e.compressed) {
        Fail();  // the announced data is used up but the stream goes on
    }
    return used;
}

// A record has all the bytes it asked for: reads it, or asks for more of it.
void ContainerUnpacker::Impl::Collected() {
    switch (state) {
        case State::Signature: {
            const std::uint64_t signature = Le(record, 0, 4);
            if (signature == zip::kLocalHeaderSignature) {
                state = State::LocalHeader;
                want = 30;
            } else if (signature == zip::kCentralSignature) {
                if (central.empty()) {
                    centralStart = position - 4;
                }
                state = State::CentralRecord;
                want = 46;
            } else if (signature == zip::kZip64EndSignature) {
                state = State::Zip64End;
                want = 12;
            } else if (signature == zip::kZip64LocatorSignature) {
                state = State::Zip64Locator;
                want = 20;
            } else if (signature == zip::kEndSignature) {
                state = State::End;
                want = 22;
            } else {
                Fail();
            }
            return;
        }
        case State::LocalHeader:
            if (want == 30) {
                want += static_cast<std::size_t>(Le(record, 26, 2) + Le(record, 28, 2));
                if (want > 30) {
                    return;
                }
            }
            if (!BeginEntry()) {
                Fail();
                return;
            }
            state = State::Data;
            record.clear();
            if (entries.back().compressed == 0 && entries.back().method == zip::kMethodStored &&
                !EntryDataEnded()) {
                Fail();
            }
            return;
        case State::CentralRecord:
            if (want == 46) {
                want += static_cast<std::size_t>(Le(record, 28, 2) + Le(record, 30, 2) +
                                                 Le(record, 32, 2));
                if (want > 46) {
                    return;
                }
            }
            centralBytes += record.size();
            if (centralBytes > kMaxCentralBytes || central.size() >= entries.size()) {
                Fail();
                return;
            }
            if (auto r = zip::ParseCentralRecord(record)) {
                central.push_back(std::move(*r));
                NextRecord();
            } else {
                Fail();
            }
            return;
        case State::Zip64End:
            if (want == 12) {
                const std::uint64_t size = Le(record, 4, 8);
                if (size < 44 || size > 4096) {
                    Fail();
                    return;
                }
                want += static_cast<std::size_t>(size);
                return;
            }
            zip64End = true;
            zip64Count = Le(record, 32, 8);
            zip64CentralOffset = Le(record, 48, 8);
            NextRecord();
            return;
        case State::Zip64Locator:
            NextRecord();
            return;
        case State::End:
            if (want == 22) {
                want += static_cast<std::size_t>(Le(record, 20, 2));
                if (want > 22) {
                    return;
                }
            }
            endCount = Le(record, 10, 2);
            endCentralSize = Le(record, 12, 4);
            endCentralOffset = Le(record, 16, 4);
            state = State::Done;
            return;
        case State::Data:
        case State::Done:
        case State::Failed:
            return;
    }
}

ContainerUnpacker::ContainerUnpacker(std::string path, std::uint64_t entryLimit,
                                     ExtractedAccess access)
    : path_(std::move(path)), impl_(std::make_unique<Impl>()) {
    impl_->path = path_;
    impl_->entryLimit = entryLimit;
    impl_->ownerOnly = access == ExtractedAccess::OwnerOnly;
}

ContainerUnpacker::~ContainerUnpacker() {
    if (!impl_->finished) {
        impl_->file.Close();
        impl_->RemoveFile();
    }
}

void ContainerUnpacker::ConfineTo(std::string root) {
    impl_->root = std::move(root);
}

bool ContainerUnpacker::Append(const std::uint8_t* data, std::size_t count) {
    Impl& m = *impl_;
    while (count > 0 && m.state != Impl::State::Failed) {
        if (m.state == Impl::State::Done) {
            m.Fail();  // nothing may follow the end record
            break;
        }
        std::size_t used = 0;
        if (m.state == Impl::State::Data) {
            used = m.TakeData(data, count);
        } else {
            used = std::min(count, m.want - m.record.size());
            m.record.append(reinterpret_cast<const char*>(data), used);
        }
        m.position += used;
        data += used;
        count -= used;
        if (used > 0 && m.state != Impl::State::Data && m.state != Impl::State::Failed &&
            m.state != Impl::State::Done && m.record.size() == m.want) {
            m.Collected();
        }
    }
    return m.state != Impl::State::Failed;
}

bool ContainerUnpacker::Finish(std::optional<platform::FileTime> modification) {
    Impl& m = *impl_;
    if (m.state != Impl::State::Done || m.entries.empty() || m.central.size() != m.entries.size()) {
        m.Fail();
        return false;
    }
    const std::uint64_t count = m.zip64End && m.endCount == 0xFFFF ? m.zip64Count : m.endCount;
    const std::uint64_t offset = m.zip64End && m.endCentralOffset == zip::kZip64Marker
                                     ? m.zip64CentralOffset
                                     : m.endCentralOffset;
    bool ok = count == m.central.size() && offset == m.centralStart &&
              m.endCentralSize == (m.centralBytes & 0xFFFFFFFFu);
    for (std::size_t i = 0; ok && i < m.entries.size(); ++i) {
        const Impl::Entry& e = m.entries[i];
        const zip::CentralRecord& r = m.central[i];
        ok = r.localHeaderOffset == e.offset && r.crc == e.actualCrc &&
             r.compressedSize == e.actualIn && r.uncompressedSize == e.actualOut &&
             (zip::RecordAttributes(r) & kZipAttrFolder) == 0;
    }
    if (!ok || !m.FlushBuffer()) {
        m.Fail();
        return false;
    }
    // Times and mode through the open file: its name may point elsewhere by now.
    const zip::CentralRecord& last = m.central.back();
    const zip::EntryTimes times = zip::RecordTimes(last, m.entries.back().localExtra);
    const bool readOnly = (zip::RecordAttributes(last) & kZipAttrReadOnly) != 0;
    if (m.file.SetTimes(times.access, modification.value_or(times.modification)) !=
            platform::FileError::None ||
        (readOnly && m.file.SetReadOnly(true) != platform::FileError::None)) {
        m.Fail();
        return false;
    }
    const platform::FileError closed = m.file.Close();
    if (closed != platform::FileError::None) {
        m.writeError = closed;
        m.Fail();
        return false;
    }
    m.finished = true;
    return true;
}

bool ContainerUnpacker::Failed() const {
    return impl_->state == Impl::State::Failed;
}

platform::FileError ContainerUnpacker::WriteError() const {
    return impl_->writeError;
}

ContainerUnpacker::Refusal ContainerUnpacker::RefusedFor() const {
    return impl_->refusal;
}

std::uint64_t ContainerUnpacker::EntryLimit() const {
    return impl_->entryLimit;
}

std::uint64_t ContainerUnpacker::EntrySize() const {
    return impl_->entries.empty() ? 0 : impl_->entries.back().uncompressed;
}

std::uint64_t ContainerUnpacker::EntryDone() const {
    return impl_->entries.empty() ? 0 : impl_->entries.back().actualOut;
}

}  // namespace quillbox
