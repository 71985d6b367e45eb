// The remote tool's administration commands: the upload of an XML file that the core applies,
// and the download of the server's configuration, scan results and logs as one archive. Used
// only by the connection's thread.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/wire/Packet.h"

namespace quillbox::server {

class Session;
class TransferCommands;

// A configuration of thousands of users and a rights file of thousands of folders fit many
// times over; it is read whole into memory.
constexpr std::uint64_t kMostConfigUploadBytes = 8u << 20;

// A name an uploaded configuration file may have (no folders, no drive): for every transport.
bool IsPlainFileName(const std::string& name);

class RemoteCommands {
  public:
    RemoteCommands(Session& session, TransferCommands& transfers)
        : session_(session), transfers_(transfers) {}
    RemoteCommands(const RemoteCommands&) = delete;
    RemoteCommands& operator=(const RemoteCommands&) = delete;

    void HandlePrepareXMLConfigFile(protocol::ByteSpan packet);
    void HandlePrepareServerLogs(protocol::ByteSpan packet);
    // The end of the upload that HandlePrepareXMLConfigFile started; answers it.
    void FinishConfigUpload();

  private:
    Session& session_;
    TransferCommands& transfers_;
    std::string configFileName_;
};

}  // namespace quillbox::server
