#include "client/live/ProjectNotices.h"

#include "client/ClientCoreMessages.h"

namespace quillbox::client {

std::unique_ptr<ServerSubscription> MakeProjectNotices(
    const ClientConfiguration& config, std::shared_ptr<protocol::ServerPin> pin, LogTarget log,
    platform::MessageTarget<ServerChanged> core) {
    if (!config.changeNotices || config.olderServer || config.projects.empty() || !pin) {
        return nullptr;
    }
    ServerSubscription::Settings settings;
    settings.host = config.serverAddress;
    settings.port = config.serverPort;
    settings.globalKey = config.globalKey;
    settings.clientName = config.clientName;
    settings.pin = std::move(pin);
    std::vector<const ClientProject*> projects;
    for (const auto& project : config.projects) {
        projects.push_back(project.get());
    }
    auto logins = [projects] {
        std::vector<ServerSubscription::Login> out;
        for (const ClientProject* project : projects) {
            out.push_back({project->projectName, project->userName, project->Password()});
        }
        return out;
    };
    return std::make_unique<ServerSubscription>(
        std::move(log), std::move(settings), std::move(logins),
        [core](const std::string& project) { core.Post(ServerChanged{project}); },
        [core] { core.Post(ServerChanged{}); });
}

}  // namespace quillbox::client
