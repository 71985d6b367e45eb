#include "server/manage/ConfigurationEditor.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "server/admin/ConfigurationBackup.h"
#include "server/model/ServerConfiguration.h"

namespace quillbox::server {

namespace {

constexpr const char* kRoot = kServerConfigRoot;

std::string Numbered(const char* base, int n) {
    return std::string(base) + std::to_string(n);
}

// Sets the key's first element, or adds it where there is none; an empty element is filled
// rather than followed by a second one.
void Put(XmlConfigDocument& doc, int depth, const std::string& key, const std::string& value,
         const std::string& a, const std::string& b = {}) {
    if (!doc.SetText(XmlPath{kRoot, a, b}.Leading(depth), key, value)) {
        doc.SetOrAddText(XmlPath{kRoot, a, b}.Leading(depth), key, value);
    }
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

ConfigurationEditor::ConfigurationEditor(std::string path) : path_(std::move(path)) {}

bool ConfigurationEditor::Load() {
    return doc_.Load(path_) && doc_.HasRoot(kRoot);
}

bool ConfigurationEditor::CustomerInstallation() const {
    return doc_.GetBool({kRoot, "General"}, "CustomerInstallation", true);
}

bool ConfigurationEditor::UserPrivileges() const {
    return doc_.GetBool({kRoot, "General"}, "ActivateUserPrivileges", false);
}

std::string ConfigurationEditor::GeneralText(const std::string& key) const {
    return doc_.GetText({kRoot, "General"}, key);
}

EditOutcome ConfigurationEditor::SetGeneral(const std::string& key, const std::string& text) {
    Put(doc_, 2, key, text, "General");
    return GeneralText(key) == text ? EditOutcome::Done()
                                    : EditOutcome::Refused("cannot set General/" + key);
}

ProjectElement ConfigurationEditor::ReadProject(int n) const {
    ProjectElement p;
    p.number = n;
    const std::string e = Numbered("Project", n);
    p.name = doc_.GetText({kRoot, e}, "Projectname");
    p.root = doc_.GetText({kRoot, e}, "Rootpath");
    while (doc_.HasElement({kRoot, e}, Numbered("Group", p.groupElements + 1))) {
        ++p.groupElements;
    }
    while (doc_.HasElement({kRoot, e}, Numbered("User", p.userElements + 1))) {
        ++p.userElements;
    }
    for (int m = 1; m <= p.groupElements; ++m) {
        std::string group = doc_.GetText({kRoot, e, Numbered("Group", m)}, "Groupname");
        if (group.empty()) {
            break;
        }
        p.groups.push_back(std::move(group));
    }
    for (int m = 1; m <= p.userElements; ++m) {
        const std::string u = Numbered("User", m);
        EditedUser user;
        user.userName = doc_.GetText({kRoot, e, u}, "Username");
        user.realName = doc_.GetText({kRoot, e, u}, "Realname");
        user.passwordHash = doc_.GetText({kRoot, e, u}, "Password");
        user.email = doc_.GetText({kRoot, e, u}, "Useremail");
        for (int k = 1;; ++k) {
            std::string group = doc_.GetText({kRoot, e, u}, Numbered("Group", k));
            if (group.empty()) {
                break;
            }
            user.groups.push_back(std::move(group));
        }
        if (user.userName.empty() || user.realName.empty() || user.passwordHash.empty() ||
            user.email.empty() || user.groups.empty()) {
            break;
        }
        p.users.push_back(std::move(user));
    }
    if (p.name.empty() || p.root.empty()) {
        p.dropReason = p.name.empty() ? "it has no Projectname" : "it has no Rootpath";
    } else if (p.groups.empty()) {
        p.dropReason = "it has no group";
    } else if (p.users.empty()) {
        p.dropReason =
            "it has no complete user (Username, Realname, Password, Useremail and a "
            "group each)";
    }
    return p;
}

std::vector<ProjectElement> ConfigurationEditor::Projects() const {
    std::vector<ProjectElement> out;
    bool served = true;
    for (int n = 1; doc_.HasElement({kRoot}, Numbered("Project", n)); ++n) {
        ProjectElement p = ReadProject(n);
        if (!served && p.dropReason.empty()) {
            p.dropReason = "an earlier project is not served";
        }
        served = served && p.Served();
        out.push_back(std::move(p));
    }
    return out;
}

std::optional<ProjectElement> ConfigurationEditor::ServedProject(const std::string& name) const {
    for (ProjectElement& p : Projects()) {
        if (!p.Served()) {
            break;
        }
        if (p.name == name) {
            return std::move(p);
        }
    }
    return std::nullopt;
}

void ConfigurationEditor::WriteUser(const std::string& projectElement,
                                    const std::string& userElement, const EditedUser& user) {
    if (!doc_.HasElement({kRoot, projectElement}, userElement)) {
        doc_.AppendElement({kRoot, projectElement}, userElement);
    }
    Put(doc_, 3, "Username", user.userName, projectElement, userElement);
    Put(doc_, 3, "Realname", user.realName, projectElement, userElement);
    Put(doc_, 3, "Password", user.passwordHash, projectElement, userElement);
    Put(doc_, 3, "Useremail", user.email, projectElement, userElement);
    for (std::size_t k = 0; k < user.groups.size(); ++k) {
        Put(doc_, 3, Numbered("Group", static_cast<int>(k + 1)), user.groups[k], projectElement,
            userElement);
    }
}

void ConfigurationEditor::CloseGap(int depth, const std::string& base, int from, int count,
                                   const std::string& parent) {
    for (int n = from + 1; n <= count; ++n) {
        doc_.RenameElement(XmlPath{kRoot, parent}.Leading(depth), Numbered(base.c_str(), n),
                           Numbered(base.c_str(), n - 1));
    }
}

EditOutcome ConfigurationEditor::AddProject(const std::string& name, const std::string& root,
                                            const std::string& group, const EditedUser& firstUser) {
    const std::vector<ProjectElement> projects = Projects();
    for (const ProjectElement& p : projects) {
        if (p.name == name) {
            return EditOutcome::Refused("there is a project " + name + " already (Project" +
                                        std::to_string(p.number) + ")");
        }
    }
    // The default file's empty Project1 (no name, no root) is there to be filled.
    const bool placeholder = !projects.empty() && projects.back().name.empty() &&
                             projects.back().root.empty() && projects.back().users.empty();
    for (std::size_t i = 0; i + (placeholder ? 1 : 0) < projects.size(); ++i) {
        const ProjectElement& p = projects[i];
        if (!p.Served()) {
            return EditOutcome::Refused(
                "Project" + std::to_string(p.number) + " is not served (" + p.dropReason +
                "), so the server would not read a project added behind it; complete or remove "
                "it first");
        }
    }
    const std::string e =
        Numbered("Project", static_cast<int>(projects.size()) + (placeholder ? 0 : 1));
    if (!placeholder && !doc_.AppendElement({kRoot}, e)) {
        return EditOutcome::Refused("cannot add " + e + " to the configuration");
    }
    Put(doc_, 2, "Projectname", name, e);
    Put(doc_, 2, "Rootpath", root, e);
    if (!doc_.HasElement({kRoot, e}, "Group1")) {
        doc_.AppendElement({kRoot, e}, "Group1");
    }
    Put(doc_, 3, "Groupname", group, e, "Group1");
    WriteUser(e, "User1", firstUser);
    return EditOutcome::Done(e);
}

EditOutcome ConfigurationEditor::RemoveProject(const std::string& name) {
    const std::vector<ProjectElement> projects = Projects();
    const auto it = std::find_if(projects.begin(), projects.end(),
                                 [&](const ProjectElement& p) { return p.name == name; });
    if (it == projects.end()) {
        return EditOutcome::Refused("there is no project " + name);
    }
    if (!CustomerInstallation() && it->number != static_cast<int>(projects.size())) {
        return EditOutcome::Refused(
            "in a standard installation (CustomerInstallation false) each project's files lie in "
            "Rootfolder/Project<number>, so only the last project can be removed");
    }
    doc_.RemoveChildElement({kRoot}, Numbered("Project", it->number));
    CloseGap(1, "Project", it->number, static_cast<int>(projects.size()));
    return EditOutcome::Done(it->root);
}

EditOutcome ConfigurationEditor::AddUser(const std::string& project, const EditedUser& user) {
    const std::optional<ProjectElement> p = ServedProject(project);
    if (!p) {
        return EditOutcome::Refused("there is no served project " + project);
    }
    for (const EditedUser& u : p->users) {
        if (u.userName == user.userName) {
            return EditOutcome::Refused("project " + project + " has a user " + user.userName +
                                        " already");
        }
    }
    for (const std::string& g : user.groups) {
        if (!Contains(p->groups, g)) {
            return EditOutcome::Refused("project " + project + " has no group " + g +
                                        " (add it first with add-group)");
        }
    }
    if (static_cast<int>(p->users.size()) != p->userElements) {
        return EditOutcome::Refused(
            "User" + std::to_string(p->users.size() + 1) + " of project " + project +
            " is incomplete, so the server would not read a user added behind it; complete or "
            "remove it first");
    }
    WriteUser(Numbered("Project", p->number), Numbered("User", p->userElements + 1), user);
    return EditOutcome::Done();
}

EditOutcome ConfigurationEditor::RemoveUser(const std::string& project, const std::string& user) {
    const std::optional<ProjectElement> p = ServedProject(project);
    if (!p) {
        return EditOutcome::Refused("there is no served project " + project);
    }
    const auto it = std::find_if(p->users.begin(), p->users.end(),
                                 [&](const EditedUser& u) { return u.userName == user; });
    if (it == p->users.end()) {
        return EditOutcome::Refused("project " + project + " has no user " + user);
    }
    if (p->users.size() == 1) {
        return EditOutcome::Refused(
            user + " is the only user of " + project +
            "; the server serves no project without users (and none after it): add another "
            "user first, or remove the project");
    }
    const int m = static_cast<int>(it - p->users.begin()) + 1;
    const std::string e = Numbered("Project", p->number);
    doc_.RemoveChildElement({kRoot, e}, Numbered("User", m));
    CloseGap(2, "User", m, p->userElements, e);
    return EditOutcome::Done();
}

EditOutcome ConfigurationEditor::SetPassword(const std::string& project, const std::string& user,
                                             const std::string& passwordHash) {
    const std::optional<ProjectElement> p = ServedProject(project);
    if (!p) {
        return EditOutcome::Refused("there is no served project " + project);
    }
    for (std::size_t m = 0; m < p->users.size(); ++m) {
        if (p->users[m].userName == user) {
            Put(doc_, 3, "Password", passwordHash, Numbered("Project", p->number),
                Numbered("User", static_cast<int>(m + 1)));
            return EditOutcome::Done();
        }
    }
    return EditOutcome::Refused("project " + project + " has no user " + user);
}

EditOutcome ConfigurationEditor::AddGroup(const std::string& project, const std::string& group) {
    const std::optional<ProjectElement> p = ServedProject(project);
    if (!p) {
        return EditOutcome::Refused("there is no served project " + project);
    }
    if (Contains(p->groups, group)) {
        return EditOutcome::Refused("project " + project + " has a group " + group + " already");
    }
    const std::string e = Numbered("Project", p->number);
    // An element with an empty name ends the server's list: fill that one instead.
    const std::string g = Numbered("Group", static_cast<int>(p->groups.size()) + 1);
    if (!doc_.HasElement({kRoot, e}, g)) {
        doc_.AppendElement({kRoot, e}, g);
    }
    Put(doc_, 3, "Groupname", group, e, g);
    return EditOutcome::Done();
}

bool ConfigurationEditor::Commit(const platform::Clock& clock, const std::string& backupFolder,
                                 std::string& error) {
    const ConfigurationBackup backup(clock, backupFolder);
    if (backup.Copy(path_, ConfigurationBackup::kOld).empty()) {
        error = "cannot copy " + path_ + " into " + backupFolder;
        return false;
    }
    doc_.SetFileMode(0600);
    if (!doc_.Save()) {
        error = "cannot write " + path_;
        return false;
    }
    backup.Copy(path_, ConfigurationBackup::kNew);
    return true;
}

}  // namespace quillbox::server
