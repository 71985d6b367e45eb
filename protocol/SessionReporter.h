// How the protocol engine reports: the interface and the reporting policy that tell the client's
// engine from the remote tool's. A reporter is called only on the thread that runs its session.
#pragma once

#include <cstdint>
#include <string>

namespace quillbox::protocol {

class SessionReporter {
  public:
    virtual ~SessionReporter() = default;
    // A text of the engine with its level (0 Error, 1 Warning, 2 Info).
    virtual void Log(std::int32_t level, const std::string& text) = 0;
    // An error shown to the user (at most once per failure kind while announcing).
    virtual void Balloon(const std::string& text) = 0;
    // A user-activity line.
    virtual void UserActivity(const std::string& text) = 0;
    // The session closed its connection and asks to be replaced (the reporter knows which).
    virtual void RenewSession() = 0;
    // The server accepted a password change of the session's project.
    virtual void PasswordChanged() = 0;
    // A download ended (successfully or not).
    virtual void FilesReceived(const std::string& text) = 0;
};

// What differs between the client's engine and the remote tool's.
struct SessionPolicy {
    bool announceFailures = true;     // balloons, each failure kind once until it succeeds
    bool reportMissingAnswer = true;  // "Network: no answer from server for command %s"
    bool reportSuccess = true;        // the Info texts of operations that succeeded
    bool logoutClosesConnection = true;
    std::string pingPrefix = "Network Ping: ";
    bool reportLogoutFailure = true;  // "Network: log out failed"; the remote tool has no such text

    static SessionPolicy Client() { return {}; }
    static SessionPolicy Remote() { return {false, false, false, false, "Ping: ", false}; }
};

}  // namespace quillbox::protocol
