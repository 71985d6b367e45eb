#include "client/ClientConfiguration.h"

#include <array>

#include "common/crypto/Credentials.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {
namespace {

using C = ClientConfiguration;

const std::array<Setting<C>, 17> kTable{{
    {"ClientName", &C::clientName, "Client without name", ""},
    {"GlobalKey", &C::globalKey, "", ""},
    {"LogLevel", &C::logLevel, 1, 1, {"Error", "Warning", "Info"}},
    {"ScanIntervallProjects", &C::scanInterval, 5, 5},
    {"ServerListenPort", &C::serverPort, 50000, 50000},
    {"ServerAddress", &C::serverAddress, "", "localhost"},
    {"ClientPasswordKey", &C::clientPasswordKey, kDefaultClientPasswordKey.data(), ""},
    // The receive waits in poll, so a pause only slows transfers; 5 gives the original pacing.
    {"ExchangePauseMs", &C::exchangePauseMs, 0, 0, {}, 0},
    // Each file is a few round trips in step; side by side, connections overlap their waits.
    {"TransferConnections", &C::transferConnections, 4, 4, {}, 1},
    {"KeepVersions", &C::keepVersions, true, true},
    {"VersionsKeepDays", &C::versionsKeepDays, 30, 30, {}, 0},
    {"VersionsMaxMiB", &C::versionsMaxMiB, 1024, 1024, {}, 0},
    {"MaxDeletionsPerCycle", &C::maxDeletionsPerCycle, "", ""},
    {"SyncOnChange", &C::syncOnChange, true, true},
    {"ChangeNotices", &C::changeNotices, true, true},
    {"ServerIdentity", &C::serverIdentity, "", ""},
    {"OlderServer", &C::olderServer, false, false},
}};

// "FilterFolder%d" / "FilterFile%d" for 1, 2, ... until an empty value or the limit.
std::vector<std::string> ReadFilters(const XmlConfigDocument& doc, const std::string& element,
                                     const std::string& stem) {
    std::vector<std::string> out;
    for (std::size_t n = 1; n <= ClientProject::kMaxFilters; ++n) {
        std::string value = doc.GetText({kClientConfigRoot, element}, stem + std::to_string(n));
        if (value.empty()) {
            break;
        }
        out.push_back(std::move(value));
    }
    return out;
}

}  // namespace

std::span<const Setting<ClientConfiguration>> ClientConfiguration::Table() {
    return kTable;
}

ClientConfiguration ClientConfiguration::NoFileDefaults() {
    ClientConfiguration c;
    ApplyNoFileDefaults(Table(), c);
    return c;
}

void ReadClientConfiguration(const XmlConfigDocument& doc, ClientConfiguration& config) {
    const char* root = kClientConfigRoot;
    ReadSettings(doc, root, "General", ClientConfiguration::Table(), config);

    config.projects.clear();
    for (int n = 1;; ++n) {
        const std::string element = "Project" + std::to_string(n);
        std::string name = doc.GetText({root, element}, "Projectname");
        std::string rootPath = doc.GetText({root, element}, "Rootpath");
        std::string user = doc.GetText({root, element}, "Username");
        std::string stored = doc.GetText({root, element}, "Userpassword");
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
    if (!doc.SetOrAddText({kClientConfigRoot, project.elementName}, "Userpassword", encrypted)) {
        return false;
    }
    return doc.Save();
}

bool StoreServerIdentity(XmlConfigDocument& doc, const std::string& fingerprint) {
    return doc.SetOrAddText({kClientConfigRoot, "General"}, "ServerIdentity", fingerprint) &&
           doc.Save();
}

}  // namespace quillbox::client
