#include "client/versions/VersionsCommand.h"

#include <optional>

#include "client/ClientConfiguration.h"
#include "client/versions/ProjectVersions.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client {

namespace {

struct Located {
    std::string project;
    std::string relative;  // "D\F", or "F" in the root
};

std::optional<Located> Locate(const ClientConfiguration& config, const std::string& localPath) {
    const std::string here = platform::CurrentDirectory();
    for (const auto& p : config.projects) {
        const std::string root = platform::IsSeparator(p->rootPath.front())
                                     ? p->rootPath
                                     : platform::JoinPath(here, p->rootPath);
        if (auto relative = platform::RelativeBelow(root, localPath)) {
            return Located{p->projectName, *relative};
        }
    }
    return std::nullopt;
}

// The configuration and the project the file belongs to; says why on err when there is none.
bool Prepare(const VersionsRequest& request, const ClientFolders& folders,
             ClientConfiguration& config, Located& located, std::ostream& err) {
    XmlConfigDocument document;
    if (!document.Load(folders.ConfigFile()) || !document.HasRoot(kClientConfigRoot)) {
        err << "cannot read " << folders.ConfigFile() << "\n";
        return false;
    }
    config = ClientConfiguration::NoFileDefaults();
    ReadClientConfiguration(document, config);
    auto found = Locate(config, request.localPath);
    if (!found) {
        err << request.localPath << " is in no project root of this client\n";
        return false;
    }
    located = *found;
    return true;
}

}  // namespace

int ListVersions(const VersionsRequest& request, const ClientFolders& folders, std::ostream& out,
                 std::ostream& err) {
    ClientConfiguration config;
    Located located;
    if (!Prepare(request, folders, config, located, err)) {
        return 1;
    }
    const VersionStore store =
        ProjectVersionStore(config, folders, located.project, platform::Clock::System());
    const auto versions = store.List(located.relative);
    if (versions.empty()) {
        out << "no versions of " << located.relative << " in project " << located.project << "\n";
        return 0;
    }
    for (const auto& v : versions) {
        out << v.keptAt << "  " << v.size << " bytes  "
            << platform::AbsoluteFrom(platform::CurrentDirectory(), v.path) << "\n";
    }
    return 0;
}

int RestoreVersion(const VersionsRequest& request, const ClientFolders& folders, std::ostream& out,
                   std::ostream& err) {
    ClientConfiguration config;
    Located located;
    if (!Prepare(request, folders, config, located, err)) {
        return 1;
    }
    VersionStore store =
        ProjectVersionStore(config, folders, located.project, platform::Clock::System());
    const auto version = store.Find(located.relative, request.at);
    if (!version) {
        err << "no version of " << located.relative << " in project " << located.project
            << (request.at.empty() ? "" : " kept at " + request.at) << "\n";
        return 1;
    }
    // What the restore replaces is kept too, so a restore can be undone the same way.
    if (!store.KeepCopy(request.localPath, located.relative).has_value() ||
        !VersionStore::Restore(*version, request.localPath)) {
        err << "could not restore " << request.localPath << "\n";
        return 1;
    }
    out << "restored " << located.relative << " of project " << located.project << " as kept at "
        << version->keptAt << "; it is sent at the next cycle\n";
    return 0;
}

}  // namespace quillbox::client
