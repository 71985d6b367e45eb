#include "server/model/ServerConfiguration.h"

#include <string>

#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

namespace {

constexpr const char* kRoot = kServerConfigRoot;

std::string Numbered(const char* base, int n) {
    return std::string(base) + std::to_string(n);
}

ServerSettings ReadGeneral(XmlConfigDocument& doc) {
    ServerSettings s;
    ReadSettings(doc, kRoot, "General", ServerSettings::Table(), s);
    return s;
}

// Users of one project element until the first incomplete one.
void ReadUsers(XmlConfigDocument& doc, ServerProject& project) {
    const std::string& p = project.elementName;
    for (int m = 1;; ++m) {
        const std::string u = Numbered("User", m);
        auto user = std::make_unique<ServerUser>();
        user->userName = doc.GetText({kRoot, p, u}, "Username");
        user->fullName = doc.GetText({kRoot, p, u}, "Realname");
        const std::string hash = doc.GetText({kRoot, p, u}, "Password");
        user->SetPasswordHash(hash);
        user->email = doc.GetText({kRoot, p, u}, "Useremail");
        for (int k = 1;; ++k) {
            std::string group = doc.GetText({kRoot, p, u}, Numbered("Group", k));
            if (group.empty()) {
                break;
            }
            user->groupNames.push_back(std::move(group));
        }
        if (user->userName.empty() || user->fullName.empty() || hash.empty() ||
            user->email.empty() || user->groupNames.empty()) {
            return;
        }
        user->userElementName = u;
        user->projectElementName = p;
        project.users.push_back(std::move(user));
    }
}

void ReadGroups(XmlConfigDocument& doc, ServerProject& project) {
    for (int m = 1;; ++m) {
        std::string name =
            doc.GetText({kRoot, project.elementName, Numbered("Group", m)}, "Groupname");
        if (name.empty()) {
            return;
        }
        auto group = std::make_unique<ServerGroup>();
        group->name = std::move(name);
        project.groups.push_back(std::move(group));
    }
}

}  // namespace

LoadedConfiguration LoadServerConfiguration(XmlConfigDocument& doc, const std::string& path) {
    LoadedConfiguration out;
    out.settings = ServerSettings::NoFileDefaults();
    out.projects = std::make_shared<ProjectList>();
    if (!doc.Load(path)) {
        return out;
    }
    out.settings = ReadGeneral(doc);
    for (int n = 1;; ++n) {
        const std::string element = Numbered("Project", n);
        auto project = std::make_unique<ServerProject>();
        project->name = doc.GetText({kRoot, element}, "Projectname");
        project->rootPath = doc.GetText({kRoot, element}, "Rootpath");
        if (project->name.empty() || project->rootPath.empty()) {
            break;
        }
        project->userPrivileges = out.settings.activateUserPrivileges;
        project->elementName = element;
        ReadGroups(doc, *project);
        ReadUsers(doc, *project);
        if (project->groups.empty() || project->users.empty()) {
            break;  // an incomplete project ends the list; later ones are not read
        }
        out.projects->Append(std::move(project));
    }
    return out;
}

UserElementNames FindUserElements(const XmlConfigDocument& doc, const std::string& projectName,
                                  const std::string& userName) {
    for (int n = 1;; ++n) {
        const std::string p = Numbered("Project", n);
        const std::string name = doc.GetText({kRoot, p}, "Projectname");
        if (name.empty()) {
            return {};
        }
        if (name != projectName) {
            continue;
        }
        for (int m = 1;; ++m) {
            const std::string u = Numbered("User", m);
            const std::string user = doc.GetText({kRoot, p, u}, "Username");
            if (user.empty()) {
                return {};
            }
            if (user == userName) {
                return {p, u};
            }
        }
    }
}

}  // namespace quillbox::server
