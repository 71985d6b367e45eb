// Plaintexts of the encrypted commands: builders for the sending peer, parsers for the server.
// Strings are UTF-8 in the program and one byte per UTF-16 code unit on the wire. Pure; any
// thread. Parsers read only the bytes they are given (padding included) and report "malformed"
// when a length points beyond them. The payloads holding passwords wipe them when destroyed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/crypto/SecretWipe.h"
#include "protocol/wire/Packet.h"

namespace quillbox::protocol {

// The outcome of a parser: a value, or malformed (a length pointing beyond the bytes).
template <class T>
class ParseResult {
  public:
    ParseResult() = default;  // malformed
    ParseResult(T value) : value_(std::move(value)) {}
    static ParseResult Malformed() { return {}; }

    bool IsMalformed() const { return !value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return &*value_; }
    const T& Value() const { return *value_; }

  private:
    std::optional<T> value_;
};

// Login 0x11: four length bytes, then user, password, project, client name.
struct LoginPayload {
    std::string user;
    std::string password;
    std::string project;
    std::string clientName;
    ~LoginPayload() { WipeSecret(password); }
};

// LoginServerRemote 0x13: length, password.
struct RemoteLoginPayload {
    std::string password;
    ~RemoteLoginPayload() { WipeSecret(password); }
};

// PrepareReceiveFile 0x22 and DeleteServerFile 0x34: F, N, folder, file name.
struct FolderFilePayload {
    std::string folder;  // relative to the project root, "RootFolder" for the root
    std::string file;
};

// PrepareTransmitFile 0x32: F, N, time (8, little-endian), size (8, little-endian), folder, file.
struct TransmitFilePayload {
    std::string folder;
    std::string file;
    std::uint64_t lastWriteTime = 0;  // 100 ns units since 1601-01-01
    std::uint64_t size = 0;
};

// PrepareXMLConfigFile 0x23: length, file name.
struct ConfigFileNamePayload {
    std::string name;
};

// ChangeServerRemotePassword 0x40: O, W, old, new.
struct RemotePasswordChangePayload {
    std::string oldPassword;
    std::string newPassword;
    ~RemotePasswordChangePayload() {
        WipeSecret(oldPassword);
        WipeSecret(newPassword);
    }
};

// ChangeUserPassword 0x41: O, W, U, J, old, new, user, project.
struct UserPasswordChangePayload {
    std::string oldPassword;
    std::string newPassword;
    std::string user;
    std::string project;
    ~UserPasswordChangePayload() {
        WipeSecret(oldPassword);
        WipeSecret(newPassword);
    }
};

// Builders give nullopt when a string exceeds 255 bytes on the wire. The result is the plaintext;
// BuildEncryptedRequest frames it (and refuses more than 240 bytes).
std::optional<Bytes> BuildLogin(const LoginPayload& p);
std::optional<Bytes> BuildRemoteLogin(const RemoteLoginPayload& p);
std::optional<Bytes> BuildFolderFile(const FolderFilePayload& p);
std::optional<Bytes> BuildTransmitFile(const TransmitFilePayload& p);
std::optional<Bytes> BuildConfigFileName(const ConfigFileNamePayload& p);
std::optional<Bytes> BuildRemotePasswordChange(const RemotePasswordChangePayload& p);
std::optional<Bytes> BuildUserPasswordChange(const UserPasswordChangePayload& p);

// Whether every request that names a project file (the longest is PrepareTransmitFile) fits one
// packet for this folder ("RootFolder" for the root) and file name. A file beyond it can be
// neither downloaded, uploaded nor deleted, so the scans leave it out.
bool FitsFileRequests(std::string_view folder, std::string_view file);

// Parsers take the decrypted plaintext (DecryptPayload), zero padding included.
ParseResult<LoginPayload> ParseLogin(ByteSpan plaintext);
ParseResult<RemoteLoginPayload> ParseRemoteLogin(ByteSpan plaintext);
ParseResult<FolderFilePayload> ParseFolderFile(ByteSpan plaintext);
ParseResult<TransmitFilePayload> ParseTransmitFile(ByteSpan plaintext);
ParseResult<ConfigFileNamePayload> ParseConfigFileName(ByteSpan plaintext);
ParseResult<RemotePasswordChangePayload> ParseRemotePasswordChange(ByteSpan plaintext);
ParseResult<UserPasswordChangePayload> ParseUserPasswordChange(ByteSpan plaintext);

}  // namespace quillbox::protocol
