#include "client/ClientConfiguration.h"

#include "common/crypto/Credentials.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

constexpr int kExchangePauseDefault = 5;

// "FilterFolder%d" / "FilterFile%d" for 1, 2, ... until an empty value or the limit.
std::vector<std::string> ReadFilters(const XmlConfigDocument& doc, const std::string& element,
                                     const std::string& stem) {
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= ClientProject::kMaxFilters; ++n) {
        std::string value = doc.GetText(2, stem + std::to_string(n), kClientConfigRoot, element);
        if (value.empty()) {
            break;
        }
        out.push_back(std::move(value));
    }
    return out;
}

}  // namespace

void ReadClientConfiguration(const XmlConfigDocument& doc, ClientConfiguration& config) {
    const char* root = kClientConfigRoot;
    config.clientName = doc.GetText(2, "ClientName", root, "General");
    if (config.clientName.empty()) {
        config.clientName = "Client without name";
    }
    config.globalKey = doc.GetText(2, "GlobalKey", root, "General");
    config.logLevel = doc.GetChoice("LogLevel", {"Error", "Warning", "Info"}, 1, root, "General");
    config.scanInterval = doc.GetInt("ScanIntervallProjects", 5, root, "General");
    config.serverPort = doc.GetInt("ServerListenPort", 50000, root, "General");
    config.serverAddress = doc.GetText(2, "ServerAddress", root, "General");
    config.clientPasswordKey = doc.GetText(2, "ClientPasswordKey", root, "General");
    if (config.clientPasswordKey.empty()) {
        config.clientPasswordKey = std::string(kDefaultClientPasswordKey);
    }
    config.exchangePauseMs = doc.GetInt("ExchangePauseMs", kExchangePauseDefault, root, "General");
    if (config.exchangePauseMs < 0) {
        config.exchangePauseMs = 0;
    }

    config.projects.clear();
    for (int n = 1;; ++n) {
        const std::string element = "Project" + std::to_string(n);
        std::string name = doc.GetText(2, "Projectname", root, element);
        std::string rootPath = doc.GetText(2, "Rootpath", root, element);
        std::string user = doc.GetText(2, "Username", root, element);
        std::string stored = doc.GetText(2, "Userpassword", root, element);
        if (name.empty() || rootPath.empty() || user.empty() || stored.empty()) {
            break;
        }
        auto project = std::make_unique<ClientProject>(
            DecryptClientPassword(stored, config.clientPasswordKey));
        project->projectName = std::move(name);
        project->rootPath = std::move(rootPath);
        project->userName = std::move(user);
        project->elementName = element;
        project->folderFilters = ReadFilters(doc, element, "FilterFolder");
        project->fileFilters = ReadFilters(doc, element, "FilterFile");
        config.projects.push_back(std::move(project));
    }
}

bool StoreProjectPassword(XmlConfigDocument& doc, const ClientConfiguration& config,
                          const ClientProject& project, const std::string& password) {
    const std::string encrypted = EncryptClientPassword(password, config.clientPasswordKey);
    if (encrypted.empty()) {
        return false;
    }
    if (!doc.SetOrAddText(2, "Userpassword", encrypted, kClientConfigRoot, project.elementName)) {
        return false;
    }
    return doc.Save();
}

}  // namespace quillbox::client
