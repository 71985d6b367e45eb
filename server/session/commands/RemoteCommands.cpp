#include "server/session/commands/RemoteCommands.h"

#include "common/zip/TransferContainer.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/admin/ServerLogsArchive.h"
#include "server/model/ServerMessages.h"
#include "server/model/ServerPaths.h"
#include "server/model/ServerStopping.h"
#include "server/session/Session.h"
#include "server/session/commands/TransferCommands.h"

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

void RemoteCommands::HandlePrepareXMLConfigFile(ByteSpan packet) {
    const protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const auto request = protocol::ParseConfigFileName(plaintext);
    if (!request || !IsPlainFileName(request->name)) {
        return;
    }
    const bool opened =
        transfers_.OpenUpload(ServerPaths{}.ConfigUploadArchive(session_.Context().slotNumber));
    if (!session_.Send(protocol::BuildStatusAnswer(Command::PrepareXMLConfigFile, Status::Done))) {
        return;
    }
    session_.Log(kLogInfo, "XML config file prepared");
    configFileName_ = request->name;
    if (opened) {
        transfers_.ExpectUpload(TransferCommands::UploadKind::ConfigFile);
    }
}

// Unpacks to a name of this connection first, so a damaged archive hands nothing to the core
// and never replaces a file of that name that another upload put there.
void RemoteCommands::FinishConfigUpload() {
    const ServerPaths paths;
    const int slot = session_.Context().slotNumber;
    const std::string archive = paths.ConfigUploadArchive(slot);
    const std::string unpacked = paths.ConfigUploadUnpacked(slot);
    const std::string target = paths.UploadedConfigFile(configFileName_);
    const bool received = UnpackTransferContainer(archive, unpacked, ExtractedAccess::OwnerOnly) &&
                          platform::fs::Move(unpacked, target);
    if (!received) {
        platform::fs::Delete(unpacked);
    }
    platform::fs::Delete(archive);
    session_.Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
    if (received) {
        session_.Context().owner.PostRecord(WM_CONFIG_FILE_RECEIVED, target);
    }
}

void RemoteCommands::HandlePrepareServerLogs(ByteSpan) {
    if (session_.Send(protocol::BuildStatusAnswer(Command::PrepareServerLogs, Status::Done))) {
        session_.Log(kLogWarning, "server logs prepared for download");
    }
    transfers_.ForgetDownload();
    const std::string archive = ServerPaths{}.ServerLogsArchive();
    BuildServerLogsArchive(archive, ServerLogsSources{}, ServerStopping);
    transfers_.OfferDownload(archive, true);
}

}  // namespace quillbox::server
