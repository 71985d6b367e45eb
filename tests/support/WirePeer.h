// A peer of the test suite that speaks the old wire packet by packet, for end-to-end tests that
// play a hostile or careless peer against the real server: any key (the zero key included), any
// names, raw and malformed bytes, floods. Every request waits for at most one answer; silence is
// an empty answer. One thread per object; the object owns its socket.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Tcp.h"
#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"

namespace quillbox::test {

class WirePeer {
  public:
    using Bytes = protocol::Bytes;

    // answerWaitMs: how long a request waits for its answer before it counts as silence.
    explicit WirePeer(int answerWaitMs = 1000) : answerWaitMs_(answerWaitMs) {}

    // Connects to 127.0.0.1 (or host) at port; localAddress, when given, is the address the
    // connection comes from (another 127.x.y.z, to play several hosts).
    bool Connect(int port, const std::string& host = "127.0.0.1",
                 const std::string& localAddress = "");
    void Close() { socket_.Close(); }
    // From now on a request waits this long (a log-in keeps its time, refusals need less).
    void SetAnswerWait(int answerWaitMs) { answerWaitMs_ = answerWaitMs; }
    // The server has closed the connection (seen by a read that found the end).
    bool ServerClosed() const { return socket_.PeerClosed(); }

    // Bytes as they are, without waiting for anything.
    bool SendRaw(const Bytes& bytes);
    // One answer packet (with its data block), waiting up to waitMs (the peer's wait when < 0);
    // empty on silence, a corrupt start or a closed connection.
    Bytes ReadAnswer(int waitMs = -1);
    // Sends the request and reads one answer.
    Bytes Request(const Bytes& request, int waitMs = -1);
    // Whether the answer is the status answer s of command c.
    static bool Is(const Bytes& answer, protocol::Command c, protocol::Status s) {
        return answer == protocol::BuildStatusAnswer(c, s);
    }

    // The key every encrypted request and data block uses; 16 zero bytes until a key exchange,
    // as the server's key is before one.
    const protocol::Key& Key() const { return key_; }
    void SetKey(const protocol::Key& key) { key_ = key; }
    // GetSessionKey with the bootstrap key of globalKey; true when answered, and the key is then
    // the one decrypted from the answer (a wrong global key gives a key the server does not hold).
    bool ExchangeKey(const std::string& globalKey);

    // The plaintext encrypted under Key() and framed; empty when it does not fit one packet.
    Bytes Encrypted(protocol::Command c, const std::optional<Bytes>& plaintext) const;
    Bytes EncryptedRequest(protocol::Command c, const std::optional<Bytes>& plaintext,
                           int waitMs = -1) {
        return Request(Encrypted(c, plaintext), waitMs);
    }

    // The session commands; true when answered done.
    bool Login(const std::string& project, const std::string& user, const std::string& password,
               const std::string& clientName = "wirepeer");
    bool LoginRemote(const std::string& password);
    bool Logout();
    bool Ping();

    // ChangeUserPassword: the answer as it came (done, refused or empty).
    Bytes ChangeUserPassword(const std::string& oldPassword, const std::string& newPassword,
                             const std::string& user, const std::string& project);
    // DeleteServerFile of folder ("RootFolder" for the root) and file: the answer as it came.
    Bytes DeleteFile(const std::string& folder, const std::string& file);
    // PrepareTransmitFile, the content in a transfer container (built in scratchFolder) block by
    // block, and the end of the upload: true when every step was answered done. lastWrite in
    // 100 ns units since 1601.
    bool Upload(const std::string& folder, const std::string& file, const std::string& content,
                const std::string& scratchFolder, std::uint64_t lastWrite = 133000000000000000ULL);
    // PrepareReceiveFile and the download of its container: the file's content unpacked in
    // scratchFolder; nullopt when a step stays unanswered or the container does not unpack.
    std::optional<std::string> Download(const std::string& folder, const std::string& file,
                                        const std::string& scratchFolder);
    // PrepareXMLFile and its download: the user's scan result as the server sent it.
    std::optional<std::string> FetchScanResult(const std::string& scratchFolder);

    // count intact packets of an unknown command, in one send: a stranger's garbage.
    bool SendUnknownPackets(int count);

  private:
    std::optional<Bytes> FetchArchive();
    std::optional<std::string> UnpackedArchive(const std::string& scratchFolder);
    int Wait(int waitMs) const { return waitMs < 0 ? answerWaitMs_ : waitMs; }

    int answerWaitMs_;
    platform::TcpSocket socket_;
    protocol::Key key_{};
};

}  // namespace quillbox::test
