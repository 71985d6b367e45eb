// Drives one SessionHandler with real packets on a recorded connection, the way a peer would:
// session key, logins, encrypted requests, downloads block by block and uploads. Test support;
// the test's thread only.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/zip/TransferContainer.h"
#include "protocol/wire/Payloads.h"
#include "server/session/SessionHandler.h"
#include "tests/server/ServerTestSupport.h"

namespace quillbox::server::test {

class SessionDriver {
  public:
    using Bytes = protocol::Bytes;

    void Attach(SessionContext context) {
        handler_ = std::make_unique<SessionHandler>();
        handler_->Attach(connection_, std::move(context));
    }
    SessionHandler& Handler() { return *handler_; }

    // What came back for one Dispatch call.
    std::vector<Bytes> Send(const Bytes& bytes) {
        connection_.sent.clear();
        handler_->Dispatch(bytes);
        return connection_.sent;
    }
    // The single answer of a request, or empty when none (or more than one) came.
    Bytes Answer(const Bytes& bytes) {
        auto answers = Send(bytes);
        return answers.size() == 1 ? answers[0] : Bytes{};
    }
    Bytes Encrypted(protocol::Command c, const std::optional<Bytes>& plaintext) const {
        EXPECT_TRUE(plaintext.has_value());
        auto request = protocol::BuildEncryptedRequest(c, plaintext.value_or(Bytes{}), key_);
        EXPECT_TRUE(request.has_value());
        return request.value_or(Bytes{});
    }
    static Bytes Status(protocol::Command c, protocol::Status s) {
        return protocol::BuildStatusAnswer(c, s);
    }

    bool GetSessionKey(const std::string& globalKey) {
        const protocol::Key peerRandom = protocol::RandomKey();
        const Bytes answer = Answer(
            protocol::BuildGetSessionKeyRequest(peerRandom, protocol::BootstrapKey(globalKey)));
        if (answer.size() != 21) {
            return false;
        }
        protocol::Key cipher{};
        std::copy_n(answer.begin() + 4, 16, cipher.begin());
        key_ = protocol::DecryptKey(cipher, peerRandom);
        return true;
    }
    bool Login(const std::string& project, const std::string& user, const std::string& password) {
        return Answer(Encrypted(protocol::Command::Login,
                                protocol::BuildLogin({user, password, project, "ws"}))) ==
               Status(protocol::Command::Login, protocol::Status::Done);
    }
    bool LoginRemote(const std::string& password) {
        return Answer(Encrypted(protocol::Command::LoginServerRemote,
                                protocol::BuildRemoteLogin({password}))) ==
               Status(protocol::Command::LoginServerRemote, protocol::Status::Done);
    }

    // FileReadyForTX, then FileTX until the end answer: the archive's bytes; nullopt when the
    // download is not ready or a FileTX stays unanswered.
    std::optional<Bytes> FetchArchive() {
        if (Answer(protocol::BuildRequest(protocol::Command::FileReadyForTX)) !=
            Status(protocol::Command::FileReadyForTX, protocol::Status::Yes)) {
            return std::nullopt;
        }
        Bytes archive;
        for (;;) {
            const Bytes answer = Answer(protocol::BuildRequest(protocol::Command::FileTX));
            if (answer == protocol::BuildFileTxEndAnswer()) {
                return archive;
            }
            const auto count = protocol::FileTxByteCount(answer);
            if (!count || answer.size() != protocol::kBlockAnswerSize) {
                return std::nullopt;
            }
            auto bytes = protocol::DecryptDataBlock(
                protocol::ByteSpan(answer).subspan(7, protocol::kDataBlockSize), *count, key_);
            if (!bytes) {
                return std::nullopt;
            }
            archive.insert(archive.end(), bytes->begin(), bytes->end());
        }
    }
    // The file inside a fetched transfer container, unpacked in scratch; nullopt when it fails.
    std::optional<std::string> FetchFile(const std::string& scratch) {
        auto archive = FetchArchive();
        if (!archive) {
            return std::nullopt;
        }
        const std::string zip = scratch + "/fetched.zip";
        std::ofstream(zip, std::ios::binary)
            .write(reinterpret_cast<const char*>(archive->data()),
                   static_cast<std::streamsize>(archive->size()));
        const std::string out = scratch + "/fetched.dat";
        std::filesystem::remove(out);
        if (!UnpackTransferContainer(zip, out)) {
            return std::nullopt;
        }
        std::ifstream in(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The archive's bytes as block requests and the end of the upload; true when every one was
    // answered done.
    bool SendArchive(const Bytes& archive) {
        const Bytes done = Status(protocol::Command::TXFileClient2Server, protocol::Status::Done);
        for (std::size_t at = 0; at < archive.size(); at += protocol::kDataBlockSize) {
            const std::size_t n = std::min(protocol::kDataBlockSize, archive.size() - at);
            if (Answer(protocol::BuildBlockRequest(protocol::ByteSpan(archive).subspan(at, n),
                                                   key_)) != done) {
                return false;
            }
        }
        return Answer(protocol::BuildEndOfUploadRequest()) == done;
    }

    // A transfer container holding content, built in scratch.
    static Bytes Container(const std::string& scratch, const std::string& content) {
        const std::string source = scratch + "/upload.src";
        const std::string zip = scratch + "/upload.zip";
        std::ofstream(source, std::ios::binary) << content;
        std::filesystem::remove(zip);
        EXPECT_TRUE(PackTransferContainer(zip, source));
        std::ifstream in(zip, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), {});
    }

    const protocol::Key& Key() const { return key_; }
    RecordingConnection& Connection() { return connection_; }

  private:
    RecordingConnection connection_;
    std::unique_ptr<SessionHandler> handler_;
    protocol::Key key_{};
};

}  // namespace quillbox::server::test
