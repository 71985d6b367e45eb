// The remote tool's administration commands: the upload of an XML file that the core applies,
// and the download of the server's configuration, scan results and logs as one archive. Used
// only by the connection's thread.
#pragma once

#include <string>

#include "protocol/wire/Packet.h"

namespace quillbox::server {

class Session;
class TransferCommands;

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
