#include "client/ClientFolders.h"

#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

std::string ClientFolders::LocalResultPath(std::string_view project) const {
    return WorkingPath(config, "Scanresult_" + protocol::FileNameSafe(project) + ".xml");
}

std::string ClientFolders::SentStepsPath(std::string_view project) const {
    return WorkingPath(config, "Sent_" + protocol::FileNameSafe(project) + ".txt");
}

std::string ClientFolders::ServerResultPath(std::string_view project) const {
    return WorkingPath(config, "Server_" + protocol::FileNameSafe(project) + ".xml");
}

std::string ClientFolders::ProjectVersions(std::string_view project) const {
    return WorkingPath(versions, protocol::FileNameSafe(project));
}

std::string ClientFolders::SynchronisedPath(std::string_view project) const {
    return WorkingPath(config, "Synchronised_" + protocol::FileNameSafe(project) + ".txt");
}

std::string ClientFolders::StatusPath(std::string_view project) const {
    return WorkingPath(config, "Status_" + protocol::FileNameSafe(project) + ".txt");
}

std::string ClientFolders::ActivityPath(std::string_view project) const {
    return WorkingPath(config, "Activity_" + protocol::FileNameSafe(project) + ".txt");
}

std::string ClientFolders::ArchivePath(std::string_view project) const {
    return WorkingPath(temp, protocol::FileNameSafe(project) + ".zip");
}

std::string ClientFolders::TransferPath() const {
    return WorkingPath(temp, "transfer.dat");
}

}  // namespace quillbox::client
