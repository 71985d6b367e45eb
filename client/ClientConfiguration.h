// The client's settings and project list, and how they are read from and written back to
// ".\Config\QuillboxClient.xml". Read and written on the core thread; the project entries are
// owned by the configuration and keep their addresses for the whole run.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "client/ClientProject.h"
#include "xmlconfig/SettingsTable.h"

namespace quillbox {
class XmlConfigDocument;
}

namespace quillbox::client {

constexpr const char* kClientConfigRoot = "QuillboxClient_Config";

struct ClientConfiguration {
    std::string clientName;
    std::string globalKey;
    std::int32_t logLevel{};
    std::int32_t scanInterval{};  // minutes
    std::int32_t serverPort{};
    std::string serverAddress;
    std::string clientPasswordKey;  // the key of the stored passwords
    std::int32_t exchangePauseMs{};
    // Connections a cycle with many transfers spreads them over (at least 1).
    std::int32_t transferConnections{};
    // What the server's side replaces or deletes locally is kept, per project, this long and
    // this much.
    bool keepVersions{};
    std::int32_t versionsKeepDays{};
    std::int32_t versionsMaxMiB{};
    // The most files one cycle may delete on either side: a number, or a percentage of the
    // project's files ("10%"); empty: no limit.
    std::string maxDeletionsPerCycle;
    bool syncOnChange{};   // a change in a project's root starts its cycle, beside the timer
    bool changeNotices{};  // the server's notice of a changed listing starts the project's cycle
    // The server certificate's SHA-256 fingerprint the client accepts; empty: the first
    // connection pins the one it meets (stored back here).
    std::string serverIdentity;
    // The server speaks only the old wire; otherwise the client never falls back to it.
    bool olderServer{};
    std::vector<std::unique_ptr<ClientProject>> projects;

    int ProjectCount() const { return static_cast<int>(projects.size()); }

    // Every key of General in reading order, with its value when missing and when there is no
    // file.
    static std::span<const Setting<ClientConfiguration>> Table();
    // The values used when the configuration file cannot be loaded at all; no projects.
    static ClientConfiguration NoFileDefaults();
};

// Reads the settings and the projects of a loaded document into config (which starts from the
// values before reading). A project whose name, root, user or password is empty ends the list.
void ReadClientConfiguration(const XmlConfigDocument& document, ClientConfiguration& config);

// Stores the encrypted form of password as the project element's Userpassword (created when
// missing) and saves the document. False when the element is missing or the save failed.
bool StoreProjectPassword(XmlConfigDocument& document, const ClientConfiguration& config,
                          const ClientProject& project, const std::string& password);

// Stores the pinned server fingerprint as General's ServerIdentity (created when missing) and
// saves the document, the rest of it unchanged. False when the save failed.
bool StoreServerIdentity(XmlConfigDocument& document, const std::string& fingerprint);

}  // namespace quillbox::client
