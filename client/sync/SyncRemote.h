// The server side of the synchronisation's steps, so that carrying out a plan does not depend
// on a live connection. Used on the worker thread that holds the synchronisation lock.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "protocol/SyncStepAhead.h"

namespace quillbox::protocol {
class ClientSession;
}

namespace quillbox::client {

class SyncRemote {
  public:
    virtual ~SyncRemote() = default;
    virtual bool DownloadFile(const std::string& folder, const std::string& file,
                              std::uint64_t time) = 0;
    // length: of the local file, -1 when it could not be opened.
    virtual bool UploadFile(const std::string& folder, const std::string& file, std::uint64_t time,
                            std::int64_t length) = 0;
    virtual bool DeleteServerFile(const std::string& folder, const std::string& file) = 0;
    // The server's file stored under another name in its local folder (a conflict copy); false
    // where that cannot be done.
    virtual bool DownloadFileAs(const std::string& /*folder*/, const std::string& /*file*/,
                                std::uint64_t /*time*/, const std::string& /*localName*/) {
        return false;
    }
    // The steps on the server the next calls will ask for, in their order (a step may still be
    // skipped); a remote that can send requests ahead uses it, others ignore it.
    virtual void ExpectSteps(std::span<const protocol::StepAhead> /*steps*/) {}
    // After a failed step: whether the connection can carry no further step (a failure that
    // belongs to the file alone leaves it usable).
    virtual bool ConnectionLost() const { return false; }
    // After a failed step: why, as reported (empty when nothing was said).
    virtual std::string LastFailure() const { return {}; }
};

// A further connection for the transfers of one cycle: logged in before the steps it carries and
// logged out after them. Used by one thread at a time.
class LaneRemote : public SyncRemote {
  public:
    // True when it can carry steps; otherwise LastFailure() tells why.
    virtual bool LogIn() = 0;
    virtual void LogOut() = 0;
};

// The steps over a project's ClientSession; the session must outlive it.
class SessionSyncRemote : public SyncRemote {
  public:
    explicit SessionSyncRemote(protocol::ClientSession& session) : session_(session) {}
    bool DownloadFile(const std::string& folder, const std::string& file,
                      std::uint64_t time) override;
    bool UploadFile(const std::string& folder, const std::string& file, std::uint64_t time,
                    std::int64_t length) override;
    bool DeleteServerFile(const std::string& folder, const std::string& file) override;
    bool DownloadFileAs(const std::string& folder, const std::string& file, std::uint64_t time,
                        const std::string& localName) override;
    void ExpectSteps(std::span<const protocol::StepAhead> steps) override;
    bool ConnectionLost() const override;
    std::string LastFailure() const override;

  private:
    protocol::ClientSession& session_;
};

}  // namespace quillbox::client
