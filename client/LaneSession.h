// A further connection of one cycle for its transfers: a session made with the project
// session's settings as the cycle set them (server, key, root, pause, progress observer, replace
// guard) and logged in as it is, so each connection sends exactly what one session sends. A
// failure to log in stays out of the log and the balloons (the cycle goes on without it and says
// so once), its balloons are not repeated by the other lanes of the cycle, and it never asks to
// be replaced: it ends with the cycle. Used by one lane's thread at a time.
#pragma once

#include <memory>
#include <set>
#include <string>

#include "client/sync/SyncRemote.h"
#include "platform/Mutex.h"
#include "protocol/ClientExchange.h"

namespace quillbox::protocol {
class ClientSession;
class SessionReporter;
}  // namespace quillbox::protocol

namespace quillbox::client {

class LaneSession : public LaneRemote {
  public:
    struct Login {
        std::string project;
        std::string user;
        std::string password;
        std::string clientName;
    };
    // The balloons the lanes of one cycle have shown; any thread.
    class Balloons {
      public:
        bool First(const std::string& text);

      private:
        platform::Mutex mutex_;
        std::set<std::string> shown_ GUARDED_BY(mutex_);
    };

    // reporter: where it reports once logged in (none: nowhere).
    LaneSession(const protocol::ClientSessionSettings& settings,
                std::unique_ptr<protocol::SessionReporter> reporter, Login login,
                std::shared_ptr<Balloons> balloons);
    ~LaneSession() override;
    LaneSession(const LaneSession&) = delete;
    LaneSession& operator=(const LaneSession&) = delete;

    bool LogIn() override;
    void LogOut() override;
    bool DownloadFile(const std::string& folder, const std::string& file,
                      std::uint64_t time) override;
    bool UploadFile(const std::string& folder, const std::string& file, std::uint64_t time,
                    std::int64_t length) override;
    bool DeleteServerFile(const std::string& folder, const std::string& file) override;
    bool ConnectionLost() const override;
    std::string LastFailure() const override;

  private:
    class Reporter;

    Login login_;
    Reporter* reporter_;  // owned by the session
    std::unique_ptr<protocol::ClientSession> session_;
    std::unique_ptr<SessionSyncRemote> remote_;
};

}  // namespace quillbox::client
