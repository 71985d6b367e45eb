#include "common/zip/ZipFileIo.h"

#include <cstdint>
#include <memory>
#include <string>

#include "platform/File.h"

namespace quillbox::zip {

namespace {

// minizip asks for the position after every write; platform::File has no tell, so the stream
// keeps its own.
struct Stream {
    platform::File file;
    std::uint64_t position = 0;
    bool failed = false;
};

Stream* AsStream(voidpf stream) {
    return static_cast<Stream*>(stream);
}

voidpf OpenFile(voidpf /*opaque*/, const void* filename, int mode) {
    if (filename == nullptr) {
        return nullptr;
    }
    platform::File::Mode m;
    if ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0) {
        m.access = platform::File::Access::ReadWrite;
        m.create = true;
        m.truncate = true;
        m.share = platform::File::Share::Exclusive;
        m.ownerOnly = true;  // every archive we write holds project data or secrets
    } else if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
        m.access = platform::File::Access::Read;
        m.share = platform::File::Share::DenyWrite;
    } else {
        m.access = platform::File::Access::ReadWrite;
        m.share = platform::File::Share::Exclusive;
    }
    auto stream = std::make_unique<Stream>();
    if (stream->file.Open(static_cast<const char*>(filename), m) != platform::FileError::None) {
        return nullptr;
    }
    return stream.release();  // owned by minizip until CloseFile
}

uLong ReadFile(voidpf /*opaque*/, voidpf stream, void* buf, uLong size) {
    Stream* s = AsStream(stream);
    std::size_t total = 0;
    // A short read is only the end of the file when the file says so.
    while (total < size) {
        std::size_t got = 0;
        if (s->file.Read(static_cast<char*>(buf) + total, size - total, got) !=
            platform::FileError::None) {
            s->failed = true;
            break;
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    s->position += total;
    return static_cast<uLong>(total);
}

uLong WriteFile(voidpf /*opaque*/, voidpf stream, const void* buf, uLong size) {
    Stream* s = AsStream(stream);
    if (s->file.Write(buf, size) != platform::FileError::None) {
        s->failed = true;
        return 0;
    }
    s->position += size;
    return size;
}

ZPOS64_T TellFile(voidpf /*opaque*/, voidpf stream) {
    return AsStream(stream)->position;
}

long SeekFile(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    Stream* s = AsStream(stream);
    std::int64_t target = 0;
    switch (origin) {
        case ZLIB_FILEFUNC_SEEK_SET:
            target = static_cast<std::int64_t>(offset);
            break;
        case ZLIB_FILEFUNC_SEEK_CUR:
            target = static_cast<std::int64_t>(s->position + offset);
            break;
        case ZLIB_FILEFUNC_SEEK_END: {
            std::int64_t length = 0;
            if (s->file.Length(length) != platform::FileError::None) {
                return -1;
            }
            target = length + static_cast<std::int64_t>(offset);
            break;
        }
        default:
            return -1;
    }
    if (target < 0 || s->file.Seek(target) != platform::FileError::None) {
        return -1;
    }
    s->position = static_cast<std::uint64_t>(target);
    return 0;
}

int CloseFile(voidpf /*opaque*/, voidpf stream) {
    std::unique_ptr<Stream> s(AsStream(stream));
    return s->file.Close() == platform::FileError::None && !s->failed ? 0 : -1;
}

int ErrorFile(voidpf /*opaque*/, voidpf stream) {
    return AsStream(stream)->failed ? 1 : 0;
}

}  // namespace

zlib_filefunc64_def PlatformFileFunctions() {
    zlib_filefunc64_def f{};
    f.zopen64_file = OpenFile;
    f.zread_file = ReadFile;
    f.zwrite_file = WriteFile;
    f.ztell64_file = TellFile;
    f.zseek64_file = SeekFile;
    f.zclose_file = CloseFile;
    f.zerror_file = ErrorFile;
    f.opaque = nullptr;
    return f;
}

}  // namespace quillbox::zip
