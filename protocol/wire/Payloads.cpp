#include "protocol/wire/Payloads.h"

#include <initializer_list>
#include <string_view>
#include <vector>

#include "common/text/Text.h"

namespace quillbox::protocol {
namespace {

// Lengths first, then the strings: the layout every plaintext shares. `fixed` goes between the
// length bytes and the strings (PrepareTransmitFile's time and size).
std::optional<Bytes> BuildStrings(std::initializer_list<std::string_view> fields,
                                  ByteSpan fixed = {}) {
    std::vector<std::string> wire;
    wire.reserve(fields.size());
    for (std::string_view f : fields) {
        wire.push_back(TextToBytes(f));
        if (wire.back().size() > kMaxStringLength) {
            return std::nullopt;
        }
    }
    Bytes out;
    for (const std::string& w : wire) {
        out.push_back(static_cast<std::uint8_t>(w.size()));
    }
    out.insert(out.end(), fixed.begin(), fixed.end());
    for (const std::string& w : wire) {
        out.insert(out.end(), w.begin(), w.end());
    }
    return out;
}

// Reads `count` length bytes, skips `fixedSize` bytes, then the strings; false when any length
// points beyond the plaintext.
bool ParseStrings(ByteSpan plain, std::size_t count, std::size_t fixedSize,
                  std::vector<std::string>& out) {
    if (plain.size() < count + fixedSize) {
        return false;
    }
    std::size_t pos = count + fixedSize;
    out.clear();
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t len = plain[i];
        if (len > plain.size() - pos) {
            return false;
        }
        out.push_back(
            BytesToText(std::string_view(reinterpret_cast<const char*>(plain.data()) + pos, len)));
        pos += len;
    }
    return true;
}

void PutLittleEndian(Bytes& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

std::uint64_t GetLittleEndian(ByteSpan in) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = v << 8 | in[i];
    }
    return v;
}

}  // namespace

std::optional<Bytes> BuildLogin(const LoginPayload& p) {
    return BuildStrings({p.user, p.password, p.project, p.clientName});
}

std::optional<Bytes> BuildRemoteLogin(const RemoteLoginPayload& p) {
    return BuildStrings({p.password});
}

std::optional<Bytes> BuildFolderFile(const FolderFilePayload& p) {
    return BuildStrings({p.folder, p.file});
}

std::optional<Bytes> BuildTransmitFile(const TransmitFilePayload& p) {
    Bytes fixed;
    PutLittleEndian(fixed, p.lastWriteTime);
    PutLittleEndian(fixed, p.size);
    return BuildStrings({p.folder, p.file}, fixed);
}

bool FitsFileRequests(std::string_view folder, std::string_view file) {
    constexpr std::size_t kLengthBytes = 2;
    constexpr std::size_t kTimeAndSize = 16;
    const std::size_t folderBytes = TextToBytes(folder).size();
    const std::size_t fileBytes = TextToBytes(file).size();
    return folderBytes <= kMaxStringLength && fileBytes <= kMaxStringLength &&
           kLengthBytes + kTimeAndSize + folderBytes + fileBytes <= kMaxPlaintext;
}

std::optional<Bytes> BuildConfigFileName(const ConfigFileNamePayload& p) {
    return BuildStrings({p.name});
}

std::optional<Bytes> BuildRemotePasswordChange(const RemotePasswordChangePayload& p) {
    return BuildStrings({p.oldPassword, p.newPassword});
}

std::optional<Bytes> BuildUserPasswordChange(const UserPasswordChangePayload& p) {
    return BuildStrings({p.oldPassword, p.newPassword, p.user, p.project});
}

ParseResult<LoginPayload> ParseLogin(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 4, 0, s)) {
        return {};
    }
    return LoginPayload{s[0], s[1], s[2], s[3]};
}

ParseResult<RemoteLoginPayload> ParseRemoteLogin(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 1, 0, s)) {
        return {};
    }
    return RemoteLoginPayload{s[0]};
}

ParseResult<FolderFilePayload> ParseFolderFile(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 2, 0, s)) {
        return {};
    }
    return FolderFilePayload{s[0], s[1]};
}

ParseResult<TransmitFilePayload> ParseTransmitFile(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 2, 16, s)) {
        return {};
    }
    TransmitFilePayload p;
    p.folder = s[0];
    p.file = s[1];
    p.lastWriteTime = GetLittleEndian(plaintext.subspan(2, 8));
    p.size = GetLittleEndian(plaintext.subspan(10, 8));
    return p;
}

ParseResult<ConfigFileNamePayload> ParseConfigFileName(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 1, 0, s)) {
        return {};
    }
    return ConfigFileNamePayload{s[0]};
}

ParseResult<RemotePasswordChangePayload> ParseRemotePasswordChange(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 2, 0, s)) {
        return {};
    }
    return RemotePasswordChangePayload{s[0], s[1]};
}

ParseResult<UserPasswordChangePayload> ParseUserPasswordChange(ByteSpan plaintext) {
    std::vector<std::string> s;
    if (!ParseStrings(plaintext, 4, 0, s)) {
        return {};
    }
    return UserPasswordChangePayload{s[0], s[1], s[2], s[3]};
}

}  // namespace quillbox::protocol
