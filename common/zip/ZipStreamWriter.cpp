#include "common/zip/ZipStreamWriter.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "common/zip/ZipEntryRules.h"
#include "common/zip/ZipExtendedTimestamp.h"
#include "common/zip/ZipRecords.h"
#include "platform/Clock.h"
#include "platform/File.h"
#include "platform/FileSystem.h"

namespace quillbox {

namespace {

// The source is read and deflated in pieces of this size; the deflated bytes do not depend on
// it, so it is chosen for few system calls.
constexpr std::size_t kReadPiece = 256u << 10;
constexpr std::size_t kOutPiece = 64u << 10;
constexpr int kMemoryLevel = 8;  // zlib's default
constexpr std::uint32_t kRegularFileMode = 0100000;
constexpr std::uint32_t kDosReadOnly = 0x01;
constexpr std::uint32_t kDosArchive = 0x20;

struct Deflater {
    z_stream z{};
    bool ready = false;
    Deflater() = default;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;
    bool Start() {
        End();
        z = z_stream{};
        ready = deflateInit2(&z, zip::kDeflateLevel, Z_DEFLATED, -MAX_WBITS, kMemoryLevel,
                             Z_DEFAULT_STRATEGY) == Z_OK;
        return ready;
    }
    void End() {
        if (ready) {
            deflateEnd(&z);
            ready = false;
        }
    }
    ~Deflater() { End(); }
};

// One pass over an entry's source: deflates (or copies) what is read and counts it.
struct Pass {
    Deflater deflater;
    std::uint32_t crc = 0;
    std::uint64_t in = 0;
    std::uint64_t out = 0;
    bool finished = false;
    void Reset() {
        deflater.End();
        crc = crc32(0L, Z_NULL, 0);
        in = out = 0;
        finished = false;
    }
};

}  // namespace

struct ZipStreamWriter::Impl {
    struct Entry {
        ZipSourceFile source;
        zip::EntryRecord record;
        platform::File file;             // open from the first pass to the end of the second
        std::vector<std::uint8_t> data;  // the deflated bytes, while kept
        bool kept = true;
        bool leftOut = false;
        std::string localHeader;
    };

    Options options;
    std::vector<Entry> entries;
    State state = State::Preparing;
    std::size_t prepared = 0;  // entries fully known
    bool entryOpen = false;    // entries[prepared] is open and being deflated
    Pass pass;                 // the first pass of entries[prepared]
    std::size_t keptBytes = 0;
    std::vector<std::uint8_t> readPiece;

    std::string central;  // the central directory and end records, once Ready
    std::uint64_t archiveSize = 0;
    std::uint64_t contentSize = 0;

    // Reading.
    enum class Phase { Header, Data, Tail, Done };
    Phase phase = Phase::Header;
    std::size_t current = 0;   // entry being read
    std::uint64_t offset = 0;  // within the header, data or tail
    Pass second;               // the second pass of the current entry
    bool secondStarted = false;
    std::vector<std::uint8_t> outPiece;
    std::size_t outStart = 0, outEnd = 0;
    bool failed = false;

    bool OpenEntry(Entry& e);
    // Feeds bytes read from the source to a pass; out (may be null) receives deflated bytes.
    bool Feed(Entry& e, Pass& p, const std::uint8_t* in, std::size_t n, bool finish,
              std::vector<std::uint8_t>* keep, std::vector<std::uint8_t>* out);
    bool Step(Entry& e, std::uint64_t& budget);
    void Complete();
    void EntryFailed(Entry& e);
    std::size_t ReadData(Entry& e, std::uint8_t* out, std::size_t count);
    bool FillSecondPass(Entry& e);
};

bool ZipStreamWriter::Impl::OpenEntry(Entry& e) {
    zip::EntryRecord& r = e.record;
    r.name = zip::StoredEntryName(e.source.entryName);
    if (r.name.empty() || r.name.size() > 0xFFFF) {
        return false;
    }
    platform::File::Mode readShared;
    readShared.access = platform::File::Access::Read;
    readShared.share = platform::File::Share::DenyWrite;
    std::int64_t length = 0;
    const platform::FileError opened =
        e.source.root.empty() ? e.file.Open(e.source.path, readShared)
                              : e.file.OpenBelow(e.source.root, e.source.path, readShared);
    // Times and mode of the file that was opened, whatever its name points to meanwhile.
    platform::fs::FileTimes fileTimes;
    unsigned permissions = 0;
    if (opened != platform::FileError::None || e.file.Length(length) != platform::FileError::None ||
        e.file.Times(fileTimes.access, fileTimes.modification, fileTimes.change) !=
            platform::FileError::None ||
        e.file.Permissions(permissions) != platform::FileError::None) {
        e.file.Close();
        return false;
    }
    const platform::fs::FileTimes* times = &fileTimes;
    const bool readOnly = (permissions & 0200u) == 0;
    const bool stored = zip::IsStoredWithoutCompression(r.name);
    r.method = stored ? zip::kMethodStored : zip::kMethodDeflated;
    r.flags = zip::kUtf8NameFlag | (stored ? 0 : zip::kMaximumCompressionFlag);
    r.dosDateTime = zip::LocalTimeToDosDateTime(platform::FileTimeToLocal(times->modification));
    // Entries are copies of project data or of the server's secrets: whoever unpacks the
    // archive by hand gets files only they may read.
    const std::uint32_t mode = kRegularFileMode | (readOnly ? 0400u : 0600u);
    r.externalAttributes = (mode << 16) | kDosArchive | (readOnly ? kDosReadOnly : 0u);
    // Linux keeps no creation time; the inode change time is the closest there is.
    r.localExtra = zip::LocalTimestampField(times->modification, times->access, times->change);
    r.centralExtra = zip::CentralTimestampField(times->modification);
    r.zip64 = zip::NeedsZip64(static_cast<std::uint64_t>(length));
    // A small file is read in one piece, without a large buffer to allocate and touch.
    readPiece.resize(static_cast<std::size_t>(
        std::clamp<std::int64_t>(length + 1, 4096, static_cast<std::int64_t>(kReadPiece))));
    pass.Reset();
    return stored || pass.deflater.Start();
}

bool ZipStreamWriter::Impl::Feed(Entry& e, Pass& p, const std::uint8_t* in, std::size_t n,
                                 bool finish, std::vector<std::uint8_t>* keep,
                                 std::vector<std::uint8_t>* out) {
    p.crc = crc32(p.crc, in, static_cast<uInt>(n));
    p.in += n;
    if (e.record.method == zip::kMethodStored) {
        p.out += n;
        if (keep != nullptr) {
            keep->insert(keep->end(), in, in + n);
        }
        if (out != nullptr) {
            out->insert(out->end(), in, in + n);
        }
        p.finished = finish;
        return true;
    }
    z_stream& z = p.deflater.z;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = static_cast<uInt>(n);
    std::array<std::uint8_t, kOutPiece> piece;
    for (;;) {
        z.next_out = piece.data();
        z.avail_out = static_cast<uInt>(piece.size());
        const int rc = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
        if (rc == Z_STREAM_ERROR) {
            return false;
        }
        const std::size_t produced = piece.size() - z.avail_out;
        p.out += produced;
        if (keep != nullptr) {
            keep->insert(keep->end(), piece.data(), piece.data() + produced);
        }
        if (out != nullptr) {
            out->insert(out->end(), piece.data(), piece.data() + produced);
        }
        if (finish ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) {
            break;
        }
    }
    if (finish) {
        p.finished = true;
        // The deflater's own judgement of the data, recorded in the central record.
        if (z.data_type == Z_TEXT) {
            e.record.internalAttributes = zip::kInternalAttrText;
        }
        p.deflater.End();
    }
    return true;
}

void ZipStreamWriter::Impl::EntryFailed(Entry& e) {
    e.file.Close();
    e.data.clear();
    e.data.shrink_to_fit();
    pass.deflater.End();
    if (options.leaveOutUnreadable) {
        e.leftOut = true;
    } else {
        state = State::Failed;
    }
}

// One piece of the first pass; true while the entry is not finished.
bool ZipStreamWriter::Impl::Step(Entry& e, std::uint64_t& budget) {
    std::size_t got = 0;
    if (e.file.Read(readPiece.data(), readPiece.size(), got) != platform::FileError::None) {
        EntryFailed(e);
        return false;
    }
    budget -= std::min<std::uint64_t>(budget, std::max<std::size_t>(got, 1));
    std::vector<std::uint8_t>* keep = e.kept ? &e.data : nullptr;
    if (!Feed(e, pass, readPiece.data(), got, got == 0, keep, nullptr)) {
        EntryFailed(e);
        return false;
    }
    if (e.kept && keptBytes + e.data.size() > options.memoryBudget) {
        // Too large to keep: only its checksum and sizes are learnt now.
        e.kept = false;
        e.data.clear();
        e.data.shrink_to_fit();
    }
    if (!pass.finished) {
        return true;
    }
    zip::EntryRecord& r = e.record;
    r.crc = pass.crc;
    r.uncompressedSize = pass.in;
    r.compressedSize = pass.out;
    if (zip::SizesOverflow(r)) {
        EntryFailed(e);  // grew past 4 GiB while it was read: the header has no room
        return false;
    }
    if (e.kept) {
        keptBytes += e.data.size();
        e.file.Close();
    } else if (e.file.Seek(0) != platform::FileError::None) {
        EntryFailed(e);
    }
    return false;
}

void ZipStreamWriter::Impl::Complete() {
    std::uint64_t position = 0;
    std::string records;
    std::uint64_t count = 0;
    for (Entry& e : entries) {
        if (e.leftOut) {
            continue;
        }
        e.record.localHeaderOffset = position;
        e.localHeader = zip::LocalHeaderBytes(e.record);
        position += e.localHeader.size() + e.record.compressedSize;
        contentSize += e.record.uncompressedSize;
        records += zip::CentralRecordBytes(e.record);
        ++count;
    }
    central = records + zip::EndRecordsBytes(count, records.size(), position);
    archiveSize = position + central.size();
    state = State::Ready;
    readPiece.clear();
    readPiece.shrink_to_fit();
}

ZipStreamWriter::ZipStreamWriter(std::vector<ZipSourceFile> sources)
    : ZipStreamWriter(std::move(sources), Options{}) {}

ZipStreamWriter::ZipStreamWriter(std::vector<ZipSourceFile> sources, Options options)
    : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
    impl_->entries.resize(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        impl_->entries[i].source = std::move(sources[i]);
    }
}

ZipStreamWriter::~ZipStreamWriter() = default;

ZipStreamWriter::State ZipStreamWriter::Prepare(std::uint64_t sourceBytes,
                                                const std::atomic<bool>* cancel) {
    Impl& m = *impl_;
    if (m.state != State::Preparing) {
        return m.state;
    }
    while (m.state == State::Preparing) {
        if (m.prepared == m.entries.size()) {
            m.Complete();
            break;
        }
        if (sourceBytes == 0 || (cancel != nullptr && cancel->load())) {
            break;
        }
        Impl::Entry& e = m.entries[m.prepared];
        if (!m.entryOpen) {
            if (!m.OpenEntry(e)) {
                m.EntryFailed(e);
                ++m.prepared;
                continue;
            }
            m.entryOpen = true;
        }
        if (!m.Step(e, sourceBytes)) {
            m.entryOpen = false;
            ++m.prepared;
        }
    }
    return m.state;
}

ZipStreamWriter::State ZipStreamWriter::CurrentState() const {
    return impl_->state;
}

bool ZipStreamWriter::DeflatesWhileReading() const {
    return std::any_of(impl_->entries.begin(), impl_->entries.end(),
                       [](const Impl::Entry& e) { return !e.leftOut && !e.kept; });
}

std::uint64_t ZipStreamWriter::ArchiveSize() const {
    return impl_->archiveSize;
}

std::uint64_t ZipStreamWriter::ContentSize() const {
    return impl_->contentSize;
}

std::vector<std::string> ZipStreamWriter::EntryNames() const {
    std::vector<std::string> names;
    if (impl_->state == State::Ready) {
        for (const Impl::Entry& e : impl_->entries) {
            if (!e.leftOut) {
                names.push_back(e.source.entryName);
            }
        }
    }
    return names;
}

bool ZipStreamWriter::Failed() const {
    return impl_->failed || impl_->state == State::Failed;
}

// Deflates the next piece of the source into the output piece; false when the source no longer
// gives what the first pass saw.
bool ZipStreamWriter::Impl::FillSecondPass(Entry& e) {
    if (!secondStarted) {
        secondStarted = true;
        second.Reset();
        if (e.record.method == zip::kMethodDeflated && !second.deflater.Start()) {
            return false;
        }
    }
    if (second.finished) {
        return false;  // asked for more than the first pass counted
    }
    if (readPiece.empty()) {
        readPiece.resize(kReadPiece);
    }
    std::vector<std::uint8_t>& out = outPiece;
    out.clear();
    outStart = 0;
    while (out.empty() && !second.finished) {
        std::size_t got = 0;
        if (e.file.Read(readPiece.data(), readPiece.size(), got) != platform::FileError::None ||
            !Feed(e, second, readPiece.data(), got, got == 0, nullptr, &out)) {
            return false;
        }
    }
    outEnd = out.size();
    if (second.finished) {
        e.file.Close();
        if (second.crc != e.record.crc || second.in != e.record.uncompressedSize ||
            second.out != e.record.compressedSize) {
            return false;
        }
    }
    return true;
}

std::size_t ZipStreamWriter::Impl::ReadData(Entry& e, std::uint8_t* out, std::size_t count) {
    if (e.kept) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(count, e.data.size() - offset));
        std::memcpy(out, e.data.data() + offset, n);
        return n;
    }
    if (outStart == outEnd) {
        if (!FillSecondPass(e)) {
            failed = true;
            return 0;
        }
    }
    const std::size_t n = std::min(count, outEnd - outStart);
    std::memcpy(out, outPiece.data() + outStart, n);
    outStart += n;
    return n;
}

std::size_t ZipStreamWriter::Read(std::uint8_t* out, std::size_t count) {
    Impl& m = *impl_;
    if (m.state != State::Ready || m.failed) {
        return 0;
    }
    std::size_t total = 0;
    while (total < count && m.phase != Impl::Phase::Done) {
        if (m.phase == Impl::Phase::Tail) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(count - total, m.central.size() - m.offset));
            std::memcpy(out + total, m.central.data() + m.offset, n);
            total += n;
            m.offset += n;
            if (m.offset == m.central.size()) {
                m.phase = Impl::Phase::Done;
            }
            continue;
        }
        if (m.current == m.entries.size()) {
            m.phase = Impl::Phase::Tail;
            m.offset = 0;
            continue;
        }
        Impl::Entry& e = m.entries[m.current];
        if (e.leftOut) {
            ++m.current;
            continue;
        }
        if (m.phase == Impl::Phase::Header) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>(count - total, e.localHeader.size() - m.offset));
            std::memcpy(out + total, e.localHeader.data() + m.offset, n);
            total += n;
            m.offset += n;
            if (m.offset == e.localHeader.size()) {
                m.phase = Impl::Phase::Data;
                m.offset = 0;
                m.secondStarted = false;
                m.outStart = m.outEnd = 0;
            }
            continue;
        }
        if (m.offset == e.record.compressedSize) {
            e.data.clear();
            e.data.shrink_to_fit();
            e.file.Close();
            ++m.current;
            m.phase = Impl::Phase::Header;
            m.offset = 0;
            continue;
        }
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(count - total, e.record.compressedSize - m.offset));
        const std::size_t n = m.ReadData(e, out + total, want);
        if (n == 0) {
            m.failed = true;
            return 0;
        }
        total += n;
        m.offset += n;
    }
    return total;
}

}  // namespace quillbox
