#include "server/manage/VersionsAdmin.h"

#include <optional>

#include "common/versions/VersionStore.h"
#include "platform/Path.h"
#include "platform/Process.h"
#include "server/model/ServerPaths.h"

namespace quillbox::server {

namespace {

struct Located {
    std::string root;
    std::string relative;  // "D\F"
};

std::optional<Located> Locate(const LoadedConfiguration& config,
                              const VersionsAdminRequest& request, std::ostream& err) {
    for (const auto& project : *config.projects) {
        if (project->name != request.project) {
            continue;
        }
        // Resolved lexically, so a path cannot climb out of the project.
        auto relative = platform::RelativeBelow(
            project->rootPath, platform::JoinPath(project->rootPath, request.path));
        if (!relative) {
            err << "QuillboxServer admin: " << request.path << " is no file path inside project "
                << request.project << "\n";
            return std::nullopt;
        }
        return Located{project->rootPath, *relative};
    }
    err << "QuillboxServer admin: there is no served project " << request.project
        << " (see list-projects)\n";
    return std::nullopt;
}

VersionStore StoreOf(const LoadedConfiguration& config, const std::string& project) {
    return VersionStore(ServerPaths{}.ProjectVersions(project), VersionLimits(config.settings),
                        platform::Clock::System());
}

}  // namespace

int ListProjectVersions(const LoadedConfiguration& config, const VersionsAdminRequest& request,
                        std::ostream& out, std::ostream& err) {
    const auto located = Locate(config, request, err);
    if (!located) {
        return 1;
    }
    const auto versions = StoreOf(config, request.project).List(located->relative);
    if (versions.empty()) {
        out << "no versions of " << located->relative << " in project " << request.project << "\n";
    }
    for (const auto& v : versions) {
        out << v.keptAt << "  " << v.size << " bytes  "
            << platform::AbsoluteFrom(platform::CurrentDirectory(), v.path) << "\n";
    }
    return 0;
}

int RestoreProjectVersion(const LoadedConfiguration& config, const VersionsAdminRequest& request,
                          std::ostream& out, std::ostream& err) {
    const auto located = Locate(config, request, err);
    if (!located) {
        return 1;
    }
    VersionStore store = StoreOf(config, request.project);
    const auto version = store.Find(located->relative, request.at);
    if (!version) {
        err << "QuillboxServer admin: no version of " << located->relative << " in project "
            << request.project << (request.at.empty() ? "" : " kept at " + request.at) << "\n";
        return 1;
    }
    const std::string target = platform::JoinPath(located->root, located->relative);
    // What the restore replaces is kept too, so a restore can be undone the same way.
    if (!store.KeepCopy(target, located->relative) || !VersionStore::Restore(*version, target)) {
        err << "QuillboxServer admin: could not restore " << located->relative << "\n";
        return 1;
    }
    out << "restored " << located->relative << " of project " << request.project << " as kept at "
        << version->keptAt
        << "; the clients receive it after the server's next scan of the project\n";
    return 0;
}

}  // namespace quillbox::server
