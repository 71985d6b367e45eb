#include "remote/RemoteAdministration.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/StatusReporter.h"
#include "remote/KnownServers.h"

namespace quillbox::remote {

RemoteAdministration::RemoteAdministration(std::string workFolder,
                                           protocol::ClientSessionSettings settings)
    : workFolder_(std::move(workFolder)) {
    auto reporter = std::make_unique<protocol::StatusReporter>();
    reporter_ = reporter.get();
    session_ = std::make_unique<protocol::ClientSession>(std::move(settings), std::move(reporter),
                                                         protocol::SessionPolicy::Remote());
    session_->SetTransferObserver(&relay_);
}

RemoteAdministration::~RemoteAdministration() = default;

std::string RemoteAdministration::CheckPasswordEntries(const std::string& oldPassword,
                                                       const std::string& newPassword,
                                                       const std::string& repeat) {
    if (oldPassword.empty() || newPassword.empty() || repeat.empty()) {
        return "Fill in all edit fields!";
    }
    if (newPassword != repeat) {
        return "New password not correctly repeated!";
    }
    return {};
}

std::string RemoteAdministration::WorkPath(const char* name) const {
    return platform::JoinPath(workFolder_, name);
}

void RemoteAdministration::SetStatus(const std::string& text) {
    reporter_->SetStatus(text);
}

bool RemoteAdministration::Connect(const RemoteFields& fields) {
    // Every action starts with an empty status text: an exchange without answer adds none.
    SetStatus({});
    session_->SetGlobalKey(fields.globalKey);
    const int port = PortNumber(fields.port);
    session_->SetServer(fields.address, port);
    if (session_->SpeaksOwnProtocol()) {
        session_->SetPin(
            KnownServers(WorkPath(kKnownServers)).PinFor(fields.address, port, serverIdentity_));
    }
    const bool portValid = port >= 1 && port <= 65535;
    if (!portValid || !session_->Connect()) {
        const std::string reason =
            portValid ? session_->ConnectReason() : std::string("not a port from 1 to 65535");
        session_->CloseConnection();
        SetStatus("cannot connect to " + fields.address + ":" + fields.port + " (" + reason + ")");
        statusLine_ = reporter_->Status();
        return false;
    }
    return true;
}

RemoteAdministration::Opened RemoteAdministration::OpenSession(const RemoteFields& fields) {
    if (!Connect(fields)) {
        return Opened::NotConnected;
    }
    if (!session_->LoginRemote(fields.password)) {
        // The server answers a refused log-in with silence; say what that means.
        if (reporter_->Status().empty()) {
            SetStatus(kNoAnswerToLogin);
        }
        return Opened::Refused;
    }
    return Opened::LoggedIn;
}

void RemoteAdministration::CommonEnd() {
    statusLine_ = reporter_->Status();
    if (session_->IsConnected()) {
        session_->CloseConnection();
    }
}

bool RemoteAdministration::Ping(const RemoteFields& fields) {
    if (!Connect(fields)) {
        return false;
    }
    const bool ok = session_->Ping();
    SetStatus(ok ? "Ping success" : "Ping failed: " + reporter_->Status());
    CommonEnd();
    return ok;
}

bool RemoteAdministration::Change(RemoteFields& fields, const std::string& oldPassword,
                                  const std::string& newPassword) {
    fields.password = oldPassword;
    const Opened opened = OpenSession(fields);
    if (opened == Opened::NotConnected) {
        return false;
    }
    bool ok = false;
    if (opened == Opened::LoggedIn) {
        ok = session_->ChangeServerRemotePassword(oldPassword, newPassword);
        if (ok) {
            SetStatus("password changed on server");
        }
        session_->Logout();
    }
    CommonEnd();
    return ok;
}

bool RemoteAdministration::UploadConfiguration(const std::string& path, const std::string& name) {
    if (!platform::fs::IsFile(path)) {
        SetStatus("XML config " + name + " cannot be found");
        return false;
    }
    if (!session_->UploadConfigFile(path, name)) {
        return false;
    }
    SetStatus("XML config " + name + " transferred");
    return true;
}

bool RemoteAdministration::UploadXml(const RemoteFields& fields, const std::string& path,
                                     const std::string& name) {
    bool ok = false;
    const Opened opened = OpenSession(fields);
    if (opened != Opened::NotConnected) {
        if (opened == Opened::LoggedIn) {
            ok = UploadConfiguration(path, name);
            if (ok) {
                SetStatus("Config file " + name + " transmitted");
            }
            session_->Logout();
        }
        CommonEnd();
    }
    UploadCancelled();
    return ok;
}

void RemoteAdministration::UploadCancelled() {
    const std::string archive = WorkPath(kUploadArchive);
    if (platform::fs::Exists(archive)) {
        platform::fs::Delete(archive);
    }
}

bool RemoteAdministration::DownloadLogs(const RemoteFields& fields, const std::string& target) {
    statusLine_ = kDownloadInProgress;
    const Opened opened = OpenSession(fields);
    if (opened == Opened::NotConnected) {
        return false;
    }
    bool ok = false;
    if (opened == Opened::LoggedIn) {
        const std::string path = target.empty() ? WorkPath(kLogsArchive) : target;
        ok = session_->DownloadServerLogs(path);
        if (ok) {
            SetStatus("server logs downloaded as '" +
                      (target.empty() ? std::string(kLogsArchive) : target) + "'");
        }
        session_->Logout();
    }
    CommonEnd();
    return ok;
}

}  // namespace quillbox::remote
