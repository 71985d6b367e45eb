// The server configuration of a working folder as the administration commands change it: the
// project, group and user elements found as the server's loader walks them, changes made in the
// document and written back atomically (0600) between the two backups a replacement makes.
// One thread; the caller's working directory is the server's working folder.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

struct EditedUser {
    std::string userName;
    std::string realName;
    std::string email;
    std::string passwordHash;
    std::vector<std::string> groups;
};

// A project element as the loader reads it, plus what it would stop at.
struct ProjectElement {
    int number = 0;  // n of "Project%d"
    std::string name;
    std::string root;
    std::vector<std::string> groups;  // up to the first empty Groupname
    std::vector<EditedUser> users;    // up to the first incomplete user
    int groupElements = 0;            // "Group%d" elements present one after the other
    int userElements = 0;             // "User%d" elements present one after the other
    // Why the loader drops the project (and every one after it); empty when it is served.
    std::string dropReason;
    bool Served() const { return dropReason.empty(); }
};

// The outcome of a change: done, or refused with the reason (nothing changed then).
struct EditOutcome {
    bool done = false;
    std::string message;
    static EditOutcome Done(std::string note = {}) { return {true, std::move(note)}; }
    static EditOutcome Refused(std::string reason) { return {false, std::move(reason)}; }
};

class ConfigurationEditor {
  public:
    // path: the configuration file, relative to the working folder.
    explicit ConfigurationEditor(std::string path);

    // False when the file is missing, not well-formed, or has another root element.
    bool Load();
    const std::string& Path() const { return path_; }

    // Project elements 1, 2, ... while they exist; those behind the first dropped one are
    // listed too but marked as not served.
    std::vector<ProjectElement> Projects() const;
    // The project element of that name that the server serves.
    std::optional<ProjectElement> ServedProject(const std::string& name) const;
    bool CustomerInstallation() const;
    bool UserPrivileges() const;
    // A General setting's text as the file holds it (empty when missing), and its change.
    std::string GeneralText(const std::string& key) const;
    EditOutcome SetGeneral(const std::string& key, const std::string& text);

    // Appends a project with its first group and first user; root as it is to be stored.
    EditOutcome AddProject(const std::string& name, const std::string& root,
                           const std::string& group, const EditedUser& firstUser);
    // Removes the project element and renumbers the ones behind it.
    EditOutcome RemoveProject(const std::string& name);
    EditOutcome AddUser(const std::string& project, const EditedUser& user);
    EditOutcome RemoveUser(const std::string& project, const std::string& user);
    EditOutcome SetPassword(const std::string& project, const std::string& user,
                            const std::string& passwordHash);
    EditOutcome AddGroup(const std::string& project, const std::string& group);

    // Copies the file as it was into the backup folder ("<stamp>_<nn>_ServerConfig_old.xml"),
    // saves the document (0600) and copies the result ("<stamp>_<nn>_ServerConfig_New.xml"). False
    // when the save failed; the file is then as it was.
    bool Commit(const platform::Clock& clock, const std::string& backupFolder, std::string& error);

  private:
    ProjectElement ReadProject(int n) const;
    void WriteUser(const std::string& projectElement, const std::string& userElement,
                   const EditedUser& user);
    // Renames "<base>(from+1)".. one down, so the numbers stay without gaps.
    void CloseGap(int depth, const std::string& base, int from, int count,
                  const std::string& parent = {});

    std::string path_;
    XmlConfigDocument doc_;
};

}  // namespace quillbox::server
