// The remote administration actions behind the tool's buttons: ping the server, change its
// remote password, upload an XML file for it to apply, download its configuration and logs.
// Each action is one short session on the shared protocol engine and leaves its result in the
// status line. One thread at a time (the dialog's, or the command line's); owns its session.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "protocol/ClientSession.h"
#include "remote/RemoteFields.h"

namespace quillbox::protocol {
class StatusReporter;
}

namespace quillbox::remote {

class RemoteAdministration {
  public:
    static constexpr const char* kWelcome = "Welcome";
    static constexpr const char* kUploadArchive = "XML_Config.zip";
    static constexpr const char* kLogsArchive = "serverlogs.zip";
    static constexpr const char* kDownloadInProgress = "Download in progress";
    static constexpr const char* kNoAnswerToLogin =
        "no answer to the log-in: global key or remote password wrong, or remote administration "
        "switched off?";
    // In the work folder: the server identities met over the own protocol.
    static constexpr const char* kKnownServers = "KnownServers.txt";

    // Bytes moved so far by an upload or a download, and the whole size when it is known
    // beforehand (0 otherwise: the log archive's size is known only at its end). Called on the
    // action's thread at the start, now and then while the file travels, and at its end.
    using ProgressCallback = std::function<void(std::uint64_t moved, std::uint64_t total)>;

    // workFolder holds the downloaded archive. The session settings give the engine's time-outs
    // (and, with shuttingDown, a way to end a transfer early); address, port and key come from
    // the fields of each action.
    explicit RemoteAdministration(std::string workFolder = ".",
                                  protocol::ClientSessionSettings settings = {});
    ~RemoteAdministration();
    RemoteAdministration(const RemoteAdministration&) = delete;
    RemoteAdministration& operator=(const RemoteAdministration&) = delete;

    // The checks of the change-password dialog: the message box text, or empty when the three
    // entries may be used.
    static std::string CheckPasswordEntries(const std::string& oldPassword,
                                            const std::string& newPassword,
                                            const std::string& repeat);

    // Each returns whether the action itself succeeded. A failed connect leaves the status line
    // as it was; otherwise it shows the action's status text afterwards.
    bool Ping(const RemoteFields& fields);
    // Logs in with the old password, which also becomes the fields' password.
    bool Change(RemoteFields& fields, const std::string& oldPassword,
                const std::string& newPassword);
    // path: the file to upload; name: its file name, the name the server stores it under.
    bool UploadXml(const RemoteFields& fields, const std::string& path, const std::string& name);
    // The file dialog was cancelled: no connection. The container travels from memory; a file of
    // it that an earlier version left in the work folder is removed.
    void UploadCancelled();
    // Into "serverlogs.zip" of the work folder, or into target when one is given.
    bool DownloadLogs(const RemoteFields& fields, const std::string& target = {});

    // Called during every later upload and download; empty: none.
    void SetTransferProgress(ProgressCallback progress) { relay_.progress = std::move(progress); }

    // Over the own protocol: the fingerprint the server must present; empty: the one pinned
    // before in the work folder, or the first one met.
    void SetServerIdentity(std::string fingerprint) { serverIdentity_ = std::move(fingerprint); }

    const std::string& StatusLine() const { return statusLine_; }
    protocol::ClientSession& Session() { return *session_; }

  private:
    enum class Opened { NotConnected, Refused, LoggedIn };
    bool Connect(const RemoteFields& fields);
    Opened OpenSession(const RemoteFields& fields);
    void CommonEnd();
    bool UploadConfiguration(const std::string& path, const std::string& name);
    void SetStatus(const std::string& text);
    std::string WorkPath(const char* name) const;

    std::string workFolder_;
    std::string serverIdentity_;
    protocol::StatusReporter* reporter_ = nullptr;  // owned by the session
    std::unique_ptr<protocol::ClientSession> session_;
    std::string statusLine_ = kWelcome;
    // Hands the session's transfer reports to the callback.
    struct ProgressRelay : protocol::TransferObserver {
        void OnTransferProgress(const protocol::TransferProgress& p) override {
            if (progress) {
                progress(p.done, p.total);
            }
        }
        ProgressCallback progress;
    };
    ProgressRelay relay_;
};

}  // namespace quillbox::remote
