#include "support/FakeServer.h"

#include <algorithm>

namespace quillbox::test {

using protocol::Bytes;
using protocol::Command;
using protocol::Id;
using protocol::Status;

namespace {

std::string Key(const std::string& folder, const std::string& file) {
    return folder + "\\" + file;
}

Bytes Done(Command c) {
    return protocol::BuildStatusAnswer(c, Status::Done);
}

}  // namespace

FakeServer::FakeServer(std::string globalKey) : globalKey_(std::move(globalKey)) {
    if (listener_.Listen(0, 8)) {
        port_ = listener_.LocalPort();
    }
    thread_ = std::thread([this] { Run(); });
}

FakeServer::~FakeServer() {
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FakeServer::AddUser(const std::string& project, const std::string& user,
                         const std::string& password) {
    std::lock_guard lock(mutex_);
    users_.push_back({project, user, password});
}

void FakeServer::SetRemotePassword(const std::string& password) {
    std::lock_guard lock(mutex_);
    remotePassword_ = password;
}

void FakeServer::Script(Command c, Behaviour b, int times) {
    std::lock_guard lock(mutex_);
    rules_[Id(c)] = {b, times};
}

void FakeServer::SetReadyNoCount(int n) {
    std::lock_guard lock(mutex_);
    readyNo_ = n;
}

void FakeServer::SetXmlArchive(std::string bytes) {
    std::lock_guard lock(mutex_);
    xmlArchive_ = std::move(bytes);
}

void FakeServer::SetLogsArchive(std::string bytes) {
    std::lock_guard lock(mutex_);
    logsArchive_ = std::move(bytes);
}

void FakeServer::SetFileArchive(const std::string& folder, const std::string& file,
                                std::string bytes) {
    std::lock_guard lock(mutex_);
    files_[Key(folder, file)] = std::move(bytes);
}

std::vector<Bytes> FakeServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<Bytes> FakeServer::RequestsOf(Command c) const {
    std::lock_guard lock(mutex_);
    std::vector<Bytes> out;
    for (const Bytes& r : requests_) {
        if (r.size() > 2 && r[2] == Id(c)) {
            out.push_back(r);
        }
    }
    return out;
}

int FakeServer::Connections() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

std::string FakeServer::Uploaded() const {
    std::lock_guard lock(mutex_);
    return uploaded_;
}

bool FakeServer::UploadEnded() const {
    std::lock_guard lock(mutex_);
    return uploadEnded_;
}

std::optional<protocol::TransmitFilePayload> FakeServer::LastTransmit() const {
    std::lock_guard lock(mutex_);
    return lastTransmit_;
}

std::optional<std::string> FakeServer::LastConfigFileName() const {
    std::lock_guard lock(mutex_);
    return lastConfigName_;
}

std::vector<protocol::FolderFilePayload> FakeServer::Deleted() const {
    std::lock_guard lock(mutex_);
    return deleted_;
}

std::string FakeServer::PasswordOf(const std::string& project, const std::string& user) const {
    std::lock_guard lock(mutex_);
    for (const User& u : users_) {
        if (u.project == project && u.user == user) {
            return u.password;
        }
    }
    return {};
}

std::string FakeServer::RemotePassword() const {
    std::lock_guard lock(mutex_);
    return remotePassword_;
}

void FakeServer::Run() {
    while (!stop_) {
        platform::TcpSocket connection;
        platform::PeerAddress peer;
        if (!listener_.Accept(connection, peer, 20)) {
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            ++connections_;
            sessionKey_ = {};
            userLoggedIn_ = remoteLoggedIn_ = false;
        }
        Serve(connection);
    }
}

void FakeServer::Serve(platform::TcpSocket& connection) {
    Bytes pending;
    std::uint8_t buffer[protocol::kReadUnit];
    while (!stop_) {
        auto wait = connection.WaitReadable(20);
        if (wait == platform::TcpSocket::WaitResult::Timeout) {
            continue;
        }
        if (wait != platform::TcpSocket::WaitResult::Readable) {
            return;
        }
        long n = connection.ReceiveNow(buffer, sizeof buffer);
        if (n <= 0) {
            if (connection.PeerClosed()) {
                return;
            }
            continue;
        }
        pending.insert(pending.end(), buffer, buffer + n);
        for (;;) {
            if (!protocol::HasMarker(pending, protocol::Kind::Request)) {
                pending.clear();  // a corrupt start: drop what was collected
                break;
            }
            std::size_t need = protocol::RequestSizeNeeded(pending);
            if (need == 0 || pending.size() < need) {
                break;
            }
            Bytes request(pending.begin(), pending.begin() + static_cast<long>(need));
            pending.erase(pending.begin(), pending.begin() + static_cast<long>(need));
            Bytes answer = Handle(request);
            if (!answer.empty()) {
                connection.SendAll(answer.data(), answer.size());
            }
        }
    }
}

FakeServer::Behaviour FakeServer::TakeBehaviour(std::uint8_t command) {
    auto it = rules_.find(command);
    if (it == rules_.end() || it->second.times == 0) {
        return Behaviour::Normal;
    }
    if (it->second.times > 0) {
        --it->second.times;
    }
    return it->second.behaviour;
}

Bytes FakeServer::Handle(const Bytes& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    if (!protocol::IsIntact(request, protocol::Kind::Request)) {
        return {};
    }
    const std::uint8_t command = request[2];
    Behaviour b = TakeBehaviour(command);
    if (b == Behaviour::Silent) {
        return {};
    }
    if (b == Behaviour::Refuse) {
        return protocol::BuildStatusAnswer(static_cast<Command>(command), Status::Refused);
    }
    Bytes answer = Answer(request);
    if (answer.empty()) {
        return answer;
    }
    const std::size_t frame = protocol::kFrameOverhead + answer[3];
    switch (b) {
        case Behaviour::WrongCommand:
            answer[2] ^= 0x01;
            answer[frame - 1] = protocol::CheckByte(std::span(answer.data(), frame - 1));
            break;
        case Behaviour::CorruptCheck:
            answer[frame - 1] ^= 0x01;
            break;
        case Behaviour::CutBlockShort:
            if (answer.size() > frame + 100) {
                answer.resize(frame + 100);
            }
            break;
        default:
            break;
    }
    return answer;
}

Bytes FakeServer::Plain(const Bytes& request) const {
    return protocol::DecryptPayload(protocol::PayloadOf(request), sessionKey_);
}

void FakeServer::PrepareDownload(const std::string& archive) {
    download_ = archive;
    downloadPos_ = 0;
    downloadReady_ = true;
}

Bytes FakeServer::Answer(const Bytes& request) {
    const auto command = static_cast<Command>(request[2]);
    const std::size_t length = request[3];
    switch (command) {
        case Command::Ping:
            return protocol::BuildStatusAnswer(command, Status::Echo);
        case Command::GetSessionKey: {
            if (length != 16) {
                return {};
            }
            protocol::Key cipher{};
            std::copy_n(request.begin() + 4, 16, cipher.begin());
            protocol::Key peerRandom =
                protocol::DecryptKey(cipher, protocol::BootstrapKey(globalKey_));
            sessionKey_ = protocol::RandomKey();
            return protocol::BuildGetSessionKeyAnswer(sessionKey_, peerRandom);
        }
        case Command::Login: {
            auto p = protocol::ParseLogin(Plain(request));
            userLoggedIn_ = false;
            if (!p) {
                return {};
            }
            for (const User& u : users_) {
                if (u.project == p->project && u.user == p->user && u.password == p->password) {
                    userLoggedIn_ = true;
                    return Done(command);
                }
            }
            return {};
        }
        case Command::LoginServerRemote: {
            auto p = protocol::ParseRemoteLogin(Plain(request));
            if (!p || p->password.empty() || p->password != remotePassword_) {
                return {};
            }
            remoteLoggedIn_ = true;
            return Done(command);
        }
        case Command::Logout:
            userLoggedIn_ = remoteLoggedIn_ = false;
            sessionKey_ = protocol::RandomKey();
            return protocol::BuildStatusAnswer(command, Status::Echo);
        case Command::PrepareXMLFile:
            if (!userLoggedIn_) {
                return {};
            }
            PrepareDownload(xmlArchive_);
            return Done(command);
        case Command::PrepareServerLogs:
            if (!remoteLoggedIn_) {
                return {};
            }
            PrepareDownload(logsArchive_);
            return Done(command);
        case Command::PrepareReceiveFile: {
            auto p = protocol::ParseFolderFile(Plain(request));
            if (!userLoggedIn_ || !p) {
                return {};
            }
            auto it = files_.find(Key(p->folder, p->file));
            if (it == files_.end()) {
                return {};
            }
            PrepareDownload(it->second);
            return Done(command);
        }
        case Command::FileReadyForTX:
            if (readyNo_ > 0) {
                --readyNo_;
                return protocol::BuildStatusAnswer(command, Status::No);
            }
            return protocol::BuildStatusAnswer(command, downloadReady_ ? Status::Yes : Status::No);
        case Command::FileTX: {
            if (!downloadReady_) {
                return {};
            }
            std::size_t n = std::min(protocol::kDataBlockSize, download_.size() - downloadPos_);
            if (n == 0) {
                downloadReady_ = false;
                return protocol::BuildFileTxEndAnswer();
            }
            Bytes piece(download_.begin() + static_cast<long>(downloadPos_),
                        download_.begin() + static_cast<long>(downloadPos_ + n));
            downloadPos_ += n;
            return protocol::BuildFileTxAnswer(piece, sessionKey_);
        }
        case Command::PrepareTransmitFile: {
            auto p = protocol::ParseTransmitFile(Plain(request));
            if (!userLoggedIn_ || !p || p->folder.empty() || p->file.empty()) {
                return {};
            }
            lastTransmit_ = *p;
            uploaded_.clear();
            uploadEnded_ = false;
            return Done(command);
        }
        case Command::PrepareXMLConfigFile: {
            auto p = protocol::ParseConfigFileName(Plain(request));
            if (!remoteLoggedIn_ || !p || p->name.empty()) {
                return {};
            }
            lastConfigName_ = p->name;
            uploaded_.clear();
            uploadEnded_ = false;
            return Done(command);
        }
        case Command::TXFileClient2Server:
            if (length == 0) {
                uploadEnded_ = true;
            } else if (auto data = protocol::ParseBlockRequest(request, sessionKey_)) {
                uploaded_.append(data->begin(), data->end());
            }
            return Done(command);
        case Command::DeleteServerFile: {
            auto p = protocol::ParseFolderFile(Plain(request));
            if (!userLoggedIn_ || !p) {
                return {};
            }
            deleted_.push_back(*p);
            return Done(command);
        }
        case Command::ChangeUserPassword: {
            auto p = protocol::ParseUserPasswordChange(Plain(request));
            if (!userLoggedIn_ || !p) {
                return {};
            }
            for (User& u : users_) {
                if (u.project == p->project && u.user == p->user && u.password == p->oldPassword) {
                    u.password = p->newPassword;
                    return Done(command);
                }
            }
            return protocol::BuildStatusAnswer(command, Status::Refused);
        }
        case Command::ChangeServerRemotePassword: {
            auto p = protocol::ParseRemotePasswordChange(Plain(request));
            if (!remoteLoggedIn_ || !p) {
                return {};
            }
            if (p->oldPassword != remotePassword_) {
                return protocol::BuildStatusAnswer(command, Status::Refused);
            }
            remotePassword_ = p->newPassword;
            return Done(command);
        }
        case Command::ScanResultChanged:
            return protocol::BuildStatusAnswer(command, Status::No);
    }
    return {};
}

}  // namespace quillbox::test
