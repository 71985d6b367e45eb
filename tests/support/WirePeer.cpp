#include "support/WirePeer.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/zip/TransferContainer.h"

namespace quillbox::test {

using protocol::Command;
using protocol::Status;

bool WirePeer::Connect(int port, const std::string& host, const std::string& localAddress) {
    key_ = {};
    return socket_.Create() && (localAddress.empty() || socket_.BindLocal(localAddress)) &&
           socket_.Connect(host, port);
}

bool WirePeer::SendRaw(const Bytes& bytes) {
    return !bytes.empty() && socket_.SendAll(bytes.data(), bytes.size());
}

WirePeer::Bytes WirePeer::ReadAnswer(int waitMs) {
    Bytes answer(protocol::kHeaderSize);
    if (socket_.ReceiveFor(answer.data(), answer.size(), Wait(waitMs)) != answer.size() ||
        !protocol::HasMarker(answer, protocol::Kind::Answer)) {
        return {};
    }
    const std::size_t needed = protocol::AnswerSizeNeeded(answer);
    answer.resize(needed);
    const std::size_t rest = needed - protocol::kHeaderSize;
    if (socket_.ReceiveFor(answer.data() + protocol::kHeaderSize, rest, Wait(waitMs)) != rest) {
        return {};
    }
    return answer;
}

WirePeer::Bytes WirePeer::Request(const Bytes& request, int waitMs) {
    return SendRaw(request) ? ReadAnswer(waitMs) : Bytes{};
}

bool WirePeer::ExchangeKey(const std::string& globalKey) {
    const protocol::Key peerRandom = protocol::RandomKey();
    const Bytes answer =
        Request(protocol::BuildGetSessionKeyRequest(peerRandom, protocol::BootstrapKey(globalKey)));
    if (answer.size() != protocol::kFrameOverhead + 16 || answer[3] != 16) {
        return false;
    }
    protocol::Key cipher{};
    std::copy_n(answer.begin() + protocol::kHeaderSize, cipher.size(), cipher.begin());
    key_ = protocol::DecryptKey(cipher, peerRandom);
    return true;
}

WirePeer::Bytes WirePeer::Encrypted(Command c, const std::optional<Bytes>& plaintext) const {
    if (!plaintext) {
        return {};
    }
    return protocol::BuildEncryptedRequest(c, *plaintext, key_).value_or(Bytes{});
}

bool WirePeer::Login(const std::string& project, const std::string& user,
                     const std::string& password, const std::string& clientName) {
    return Is(EncryptedRequest(Command::Login,
                               protocol::BuildLogin({user, password, project, clientName})),
              Command::Login, Status::Done);
}

bool WirePeer::LoginRemote(const std::string& password) {
    return Is(EncryptedRequest(Command::LoginServerRemote, protocol::BuildRemoteLogin({password})),
              Command::LoginServerRemote, Status::Done);
}

bool WirePeer::Logout() {
    return Is(Request(protocol::BuildEchoRequest(Command::Logout)), Command::Logout, Status::Echo);
}

bool WirePeer::Ping() {
    return Is(Request(protocol::BuildEchoRequest(Command::Ping)), Command::Ping, Status::Echo);
}

WirePeer::Bytes WirePeer::ChangeUserPassword(const std::string& oldPassword,
                                             const std::string& newPassword,
                                             const std::string& user, const std::string& project) {
    return EncryptedRequest(
        Command::ChangeUserPassword,
        protocol::BuildUserPasswordChange({oldPassword, newPassword, user, project}));
}

WirePeer::Bytes WirePeer::DeleteFile(const std::string& folder, const std::string& file) {
    return EncryptedRequest(Command::DeleteServerFile, protocol::BuildFolderFile({folder, file}));
}

bool WirePeer::Upload(const std::string& folder, const std::string& file,
                      const std::string& content, const std::string& scratchFolder,
                      std::uint64_t lastWrite) {
    const std::string source = scratchFolder + "/wirepeer-upload.src";
    const std::string zip = scratchFolder + "/wirepeer-upload.zip";
    std::filesystem::create_directories(scratchFolder);
    std::ofstream(source, std::ios::binary) << content;
    std::filesystem::remove(zip);
    if (!PackTransferContainer(zip, source)) {
        return false;
    }
    std::ifstream in(zip, std::ios::binary);
    const Bytes archive{std::istreambuf_iterator<char>(in), {}};
    protocol::TransmitFilePayload request;
    request.folder = folder;
    request.file = file;
    request.lastWriteTime = lastWrite;
    request.size = content.size();
    if (!Is(EncryptedRequest(Command::PrepareTransmitFile, protocol::BuildTransmitFile(request)),
            Command::PrepareTransmitFile, Status::Done)) {
        return false;
    }
    for (std::size_t at = 0; at < archive.size(); at += protocol::kDataBlockSize) {
        const std::size_t n = std::min(protocol::kDataBlockSize, archive.size() - at);
        if (!Is(Request(
                    protocol::BuildBlockRequest(protocol::ByteSpan(archive).subspan(at, n), key_)),
                Command::TXFileClient2Server, Status::Done)) {
            return false;
        }
    }
    return Is(Request(protocol::BuildEndOfUploadRequest()), Command::TXFileClient2Server,
              Status::Done);
}

std::optional<WirePeer::Bytes> WirePeer::FetchArchive() {
    // The container is packed after the prepare command's answer: ask until it is ready.
    bool ready = false;
    for (int i = 0; i < 200 && !ready; ++i) {
        const Bytes answer = Request(protocol::BuildRequest(Command::FileReadyForTX));
        if (answer.empty()) {
            return std::nullopt;
        }
        ready = Is(answer, Command::FileReadyForTX, Status::Yes);
    }
    if (!ready) {
        return std::nullopt;
    }
    Bytes archive;
    for (;;) {
        const Bytes answer = Request(protocol::BuildRequest(Command::FileTX));
        if (answer == protocol::BuildFileTxEndAnswer()) {
            return archive;
        }
        const auto count = protocol::FileTxByteCount(answer);
        if (!count || answer.size() != protocol::kBlockAnswerSize) {
            return std::nullopt;
        }
        const auto bytes = protocol::DecryptDataBlock(
            protocol::ByteSpan(answer).subspan(7, protocol::kDataBlockSize), *count, key_);
        if (!bytes) {
            return std::nullopt;
        }
        archive.insert(archive.end(), bytes->begin(), bytes->end());
    }
}

std::optional<std::string> WirePeer::UnpackedArchive(const std::string& scratchFolder) {
    const auto archive = FetchArchive();
    if (!archive) {
        return std::nullopt;
    }
    std::filesystem::create_directories(scratchFolder);
    const std::string zip = scratchFolder + "/wirepeer-download.zip";
    const std::string out = scratchFolder + "/wirepeer-download.dat";
    std::ofstream(zip, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive->data()),
               static_cast<std::streamsize>(archive->size()));
    std::filesystem::remove(out);
    if (!UnpackTransferContainer(zip, out)) {
        return std::nullopt;
    }
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::optional<std::string> WirePeer::Download(const std::string& folder, const std::string& file,
                                              const std::string& scratchFolder) {
    if (!Is(EncryptedRequest(Command::PrepareReceiveFile,
                             protocol::BuildFolderFile({folder, file})),
            Command::PrepareReceiveFile, Status::Done)) {
        return std::nullopt;
    }
    return UnpackedArchive(scratchFolder);
}

std::optional<std::string> WirePeer::FetchScanResult(const std::string& scratchFolder) {
    if (!Is(Request(protocol::BuildRequest(Command::PrepareXMLFile)), Command::PrepareXMLFile,
            Status::Done)) {
        return std::nullopt;
    }
    return UnpackedArchive(scratchFolder);
}

bool WirePeer::SendUnknownPackets(int count) {
    const Bytes one = protocol::Frame(protocol::Kind::Request, 0x02, Bytes{0x42});
    Bytes all;
    all.reserve(one.size() * static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        all.insert(all.end(), one.begin(), one.end());
    }
    return SendRaw(all);
}

}  // namespace quillbox::test
