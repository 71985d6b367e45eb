// The SessionHandler's remote administration commands: the upload of an XML file that the core
// applies, and the download of the server's configuration, scan results and logs.
#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/admin/ServerLogsArchive.h"
#include "server/model/ServerMessages.h"
#include "server/model/ServerStopping.h"
#include "server/session/SessionHandler.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

bool IsPlainFileName(const std::string& name) {
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return protocol::IsSafeFileName(name) && !drive;
}

}  // namespace

void SessionHandler::HandlePrepareXMLConfigFile(ByteSpan packet) {
    const protocol::Bytes plaintext =
        protocol::DecryptPayload(protocol::PayloadOf(packet), sessionKey_);
    const auto request = protocol::ParseConfigFileName(plaintext);
    if (!request || !IsPlainFileName(request->name)) {
        return;
    }
    const bool opened =
        CreateUploadFile(".\\Temp\\XMLConfig_" + std::to_string(context_.slotNumber) + ".zip");
    if (!Send(protocol::BuildStatusAnswer(Command::PrepareXMLConfigFile, Status::Done))) {
        return;
    }
    Log(kLogInfo, "XML config file prepared");
    configFileName_ = request->name;
    if (opened) {
        uploadKind_ = UploadKind::ConfigFile;
    }
}

// Unpacks to a name of this connection first, so a damaged archive hands nothing to the core
// and never replaces a file of that name that another upload put there.
void SessionHandler::FinishConfigUpload() {
    const std::string slot = std::to_string(context_.slotNumber);
    const std::string archive = ".\\Temp\\XMLConfig_" + slot + ".zip";
    const std::string unpacked = ".\\Temp\\transfer_" + slot + ".dat";
    const std::string target = ".\\Temp\\" + configFileName_;
    const bool received =
        UnpackTransferContainer(archive, unpacked) && platform::fs::Move(unpacked, target);
    if (!received) {
        platform::fs::Delete(unpacked);
    }
    platform::fs::Delete(archive);
    Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
    if (received) {
        context_.owner.PostRecord(WM_CONFIG_FILE_RECEIVED, target);
    }
}

void SessionHandler::HandlePrepareServerLogs(ByteSpan) {
    if (Send(protocol::BuildStatusAnswer(Command::PrepareServerLogs, Status::Done))) {
        Log(kLogWarning, "server logs prepared for download");
    }
    downloadReady_ = false;
    CloseDownloadFile();
    BuildServerLogsArchive(kServerLogsArchive, ServerLogsSources{}, ServerStopping);
    downloadReady_ = true;
    downloadIsServerLogs_ = true;
}

}  // namespace quillbox::server
