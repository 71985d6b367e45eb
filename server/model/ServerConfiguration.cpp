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
        user->userName = doc.GetText(3, "Username", kRoot, p, u);
        user->fullName = doc.GetText(3, "Realname", kRoot, p, u);
        const std::string hash = doc.GetText(3, "Password", kRoot, p, u);
        user->SetPasswordHash(hash);
        user->email = doc.GetText(3, "Useremail", kRoot, p, u);
        for (int k = 1;; ++k) {
            std::string group = doc.GetText(3, Numbered("Group", k), kRoot, p, u);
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
            doc.GetText(3, "Groupname", kRoot, project.elementName, Numbered("Group", m));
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
        project->name = doc.GetText(2, "Projectname", kRoot, element);
        project->rootPath = doc.GetText(2, "Rootpath", kRoot, element);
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
        const std::string name = doc.GetText(2, "Projectname", kRoot, p);
        if (name.empty()) {
            return {};
        }
        if (name != projectName) {
            continue;
        }
        for (int m = 1;; ++m) {
            const std::string u = Numbered("User", m);
            const std::string user = doc.GetText(3, "Username", kRoot, p, u);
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
