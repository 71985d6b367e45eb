#include "server/session/commands/RemoteCommands.h"

#include "common/zip/ContainerUnpacker.h"
#include "platform/FileSystem.h"
#include "protocol/wire/Payloads.h"
#include "protocol/wire/TransferNames.h"
#include "server/admin/ServerLogsArchive.h"
#include "server/model/ServerPaths.h"
#include "server/model/ServerStopping.h"
#include "server/session/Session.h"
#include "server/session/SessionNotices.h"
#include "server/session/commands/TransferCommands.h"

namespace quillbox::server {

namespace {

using protocol::ByteSpan;
using protocol::Command;
using protocol::Status;

}  // namespace

bool IsPlainFileName(const std::string& name) {
    const bool drive = name.size() >= 2 && name[1] == ':' &&
                       ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return protocol::IsSafeFileName(name) && !drive;
}

void RemoteCommands::HandlePrepareXMLConfigFile(ByteSpan packet) {
    const protocol::Bytes plaintext = session_.DecryptRequest(packet);
    const auto request = protocol::ParseConfigFileName(plaintext);
    if (!request || !IsPlainFileName(request->name)) {
        return;
    }
    // Received under a name of this connection first, so a damaged archive hands nothing to the
    // core and never replaces a file of that name that another upload put there.
    transfers_.OpenUpload(
        ServerPaths{}.ConfigUploadUnpacked(session_.Context().slotNumber),
        "uploaded XML file " + request->name,
        {kMostConfigUploadBytes, "the most a configuration or rights file may hold", kLogWarning},
        ExtractedAccess::OwnerOnly);
    if (!session_.Send(protocol::BuildStatusAnswer(Command::PrepareXMLConfigFile, Status::Done))) {
        return;
    }
    session_.Log(kLogInfo, "XML config file prepared");
    configFileName_ = request->name;
    transfers_.ExpectUpload(TransferCommands::UploadKind::ConfigFile);
}

void RemoteCommands::FinishConfigUpload() {
    const std::string target = ServerPaths{}.UploadedConfigFile(configFileName_);
    std::unique_ptr<ContainerUnpacker> content = transfers_.TakeUpload();
    const bool received =
        content && content->Finish() && platform::fs::Move(content->Path(), target);
    if (content && !received) {
        platform::fs::Delete(content->Path());
    }
    session_.Send(protocol::BuildStatusAnswer(Command::TXFileClient2Server, Status::Done));
    if (received) {
        session_.Context().owner.Post(ConfigFileReceived{target});
    }
}

void RemoteCommands::HandlePrepareServerLogs(ByteSpan) {
    if (session_.Send(protocol::BuildStatusAnswer(Command::PrepareServerLogs, Status::Done))) {
        session_.Log(kLogWarning, "server logs prepared for download");
    }
    transfers_.OfferDownload(ServerLogsContainer(ServerLogsSources{}, ServerStopping), true);
}

}  // namespace quillbox::server
