// A scripted in-process server for engine tests: listens on an ephemeral loopback port, speaks
// the real protocol (session key, login, downloads, uploads, password changes) and can be told
// to stay silent, answer with a wrong command id, break the check byte, refuse, or cut a data
// block short. It serves one connection at a time on its own thread; every accessor locks.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Tcp.h"
#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"

namespace quillbox::test {

class FakeServer {
  public:
    enum class Behaviour {
        Normal,
        Silent,        // no answer at all
        WrongCommand,  // the answer carries another command id (check byte right)
        CorruptCheck,  // the answer's check byte is off by one bit
        Refuse,        // a status answer other than done (AA AA)
        CutBlockShort  // FileTX: the header and only part of the data block
    };

    explicit FakeServer(std::string globalKey = "");
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int Port() const { return port_; }

    void AddUser(const std::string& project, const std::string& user, const std::string& password);
    void SetRemotePassword(const std::string& password);
    // How the next `times` requests of the command are answered (times < 0: all of them).
    void Script(protocol::Command c, Behaviour b, int times = -1);
    // FileReadyForTX answers no this many times before it answers yes.
    void SetReadyNoCount(int n);
    // The archive served after PrepareXMLFile / PrepareServerLogs / PrepareReceiveFile.
    void SetXmlArchive(std::string bytes);
    void SetLogsArchive(std::string bytes);
    void SetFileArchive(const std::string& folder, const std::string& file, std::string bytes);

    // Every request received, whole (data blocks included), in order.
    std::vector<protocol::Bytes> Requests() const;
    std::vector<protocol::Bytes> RequestsOf(protocol::Command c) const;
    int Connections() const;
    // The bytes collected from the last upload and whether its end-of-upload request came.
    std::string Uploaded() const;
    bool UploadEnded() const;
    std::optional<protocol::TransmitFilePayload> LastTransmit() const;
    std::optional<std::string> LastConfigFileName() const;
    std::vector<protocol::FolderFilePayload> Deleted() const;
    std::string PasswordOf(const std::string& project, const std::string& user) const;
    std::string RemotePassword() const;

  private:
    struct User {
        std::string project, user, password;
    };
    struct Rule {
        Behaviour behaviour = Behaviour::Normal;
        int times = -1;
    };

    void Run();
    void Serve(platform::TcpSocket& connection);
    // Answers one complete request; returns what to send (empty: nothing).
    protocol::Bytes Handle(const protocol::Bytes& request);
    protocol::Bytes Answer(const protocol::Bytes& request);
    Behaviour TakeBehaviour(std::uint8_t command);
    protocol::Bytes Plain(const protocol::Bytes& request) const;
    void PrepareDownload(const std::string& archive);

    platform::TcpSocket listener_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    mutable std::mutex mutex_;  // guards everything below
    std::string globalKey_;
    protocol::Key sessionKey_{};
    std::vector<User> users_;
    std::string remotePassword_;
    bool userLoggedIn_ = false;
    bool remoteLoggedIn_ = false;
    std::map<std::uint8_t, Rule> rules_;
    int readyNo_ = 0;
    std::string xmlArchive_, logsArchive_;
    std::map<std::string, std::string> files_;
    bool downloadReady_ = false;
    std::string download_;
    std::size_t downloadPos_ = 0;
    std::vector<protocol::Bytes> requests_;
    int connections_ = 0;
    std::string uploaded_;
    bool uploadEnded_ = false;
    std::optional<protocol::TransmitFilePayload> lastTransmit_;
    std::optional<std::string> lastConfigName_;
    std::vector<protocol::FolderFilePayload> deleted_;
};

}  // namespace quillbox::test
