#include "remote/UploadCheck.h"

#include "platform/FileSystem.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::remote {

namespace {

constexpr const char* kConfigRoot = "QuillboxServer_Config";
constexpr const char* kRightsRoot = "UserRights";

std::string Numbered(const char* base, int n) {
    return std::string(base) + std::to_string(n);
}

UploadCheck Refused(std::string why) {
    return {false, {std::move(why)}};
}

// The server's loader takes a project with a name, a root, a first group and a first user
// that has every value and a group.
bool ServedAfterUpload(const XmlConfigDocument& doc, const std::string& e) {
    for (const char* key : {"Projectname", "Rootpath"}) {
        if (doc.GetText({kConfigRoot, e}, key).empty()) {
            return false;
        }
    }
    if (doc.GetText({kConfigRoot, e, "Group1"}, "Groupname").empty()) {
        return false;
    }
    for (const char* key : {"Username", "Realname", "Password", "Useremail", "Group1"}) {
        if (doc.GetText({kConfigRoot, e, "User1"}, key).empty()) {
            return false;
        }
    }
    return true;
}

UploadCheck CheckConfiguration(const XmlConfigDocument& doc, const std::string& text) {
    if (doc.GetText({kConfigRoot, "General"}, "GlobalKey").empty()) {
        return Refused(
            "The server takes a configuration only when General/GlobalKey is not "
            "empty (it keeps its own key; the text only marks the file); it would "
            "ignore this one.");
    }
    UploadCheck check{true, {}};
    std::string names;
    int projects = 0;
    bool served = true;
    int servedCount = 0;
    for (int n = 1; doc.HasElement({kConfigRoot}, Numbered("Project", n)); ++n) {
        const std::string e = Numbered("Project", n);
        // The server copies each project as text, from "<Projectn>" to "</Projectn>".
        if (text.find("<" + e + ">") == std::string::npos ||
            text.find("</" + e + ">") == std::string::npos) {
            check.lines.push_back("The server finds " + e + " only when it is written <" + e +
                                  "> ... </" + e + "> exactly; it stops before it.");
            break;
        }
        ++projects;
        const std::string name = doc.GetText({kConfigRoot, e}, "Projectname");
        names += (names.empty() ? "" : ", ") + (name.empty() ? "(no name)" : name);
        served = served && ServedAfterUpload(doc, e);
        servedCount += served ? 1 : 0;
        if (!served && servedCount == n - 1) {
            check.lines.push_back(e +
                                  " has no name, root, first group or complete first user: "
                                  "the server serves neither it nor a project after it.");
        }
    }
    if (servedCount == 0) {
        return Refused(
            "The server would replace its projects with this file's and then serve "
            "none (\"No projects available!\"); give at least one complete project.");
    }
    check.lines.insert(check.lines.begin(),
                       "The server will replace its projects with the " + std::to_string(projects) +
                           " of this file (" + names + "), take over " +
                           "ActivateUserPrivileges, LogLevel, LogUserActivity, "
                           "ScanIntervallProjects, ScanIntervallUserrights and DeleteEmptyFolders "
                           "(a missing one reads as its default), keep its own GlobalKey, "
                           "ActivateRemote, PasswordRemote and TCPIPListenPort, back up the old "
                           "file in Backup/ and restart, closing every connection.");
    return check;
}

UploadCheck CheckRights(const XmlConfigDocument& doc) {
    const std::string project = doc.GetText({kRightsRoot}, "Projectname");
    if (project.empty()) {
        return Refused(
            "A rights file needs UserRights/Projectname; the server would ignore this "
            "one.");
    }
    UploadCheck check{true, {}};
    std::string folders;
    int count = 0;
    for (int f = 1;; ++f) {
        const std::string e = Numbered("Folder", f);
        const std::string folder = doc.GetText({kRightsRoot, e}, "Foldername");
        if (folder.empty()) {
            if (doc.HasElement({kRightsRoot}, Numbered("Folder", f + 1))) {
                check.lines.push_back(e +
                                      " has no Foldername: the server reads no folder from "
                                      "there on.");
            }
            break;
        }
        if (folder.find('/') != std::string::npos) {
            return Refused("The Foldername '" + folder + "' of " + e +
                           " holds \"/\": the parts of a folder path are separated by \"\\\" "
                           "(Shared\\Sub), and the server would skip it.");
        }
        for (std::size_t at = 0; at <= folder.size();) {
            const std::size_t end = std::min(folder.find('\\', at), folder.size());
            const std::string part = folder.substr(at, end - at);
            if (part.empty() || part == "." || part == "..") {
                return Refused("The Foldername '" + folder + "' of " + e +
                               " is not a path inside the project's root; the server would "
                               "skip it.");
            }
            at = end + 1;
        }
        if (doc.GetText({kRightsRoot, e, "Group1"}, "Groupname").empty()) {
            check.lines.push_back(e + " (" + folder +
                                  ") names no group: its rights stay as "
                                  "they are.");
            continue;
        }
        ++count;
        folders += (folders.empty() ? "" : ", ") + folder;
    }
    if (count == 0) {
        return Refused("The file gives no folder any group, so the server would change nothing.");
    }
    check.lines.insert(check.lines.begin(),
                       "The server will replace the rights of " + std::to_string(count) +
                           " folder(s) of project " + project + " (" + folders +
                           ") and back the file up in Backup/; it ignores the file if it has no "
                           "project of that name (the exact name, case included).");
    return check;
}

}  // namespace

UploadCheck CheckUpload(const std::string& path) {
    std::string text;
    if (!platform::fs::ReadWholeFile(path, text)) {
        return Refused("The file " + path + " cannot be read.");
    }
    XmlConfigDocument doc;
    if (!doc.Load(path)) {
        return Refused("The file is not well-formed XML (line " +
                       std::to_string(doc.LastLoadError().line) + ": " + doc.LastLoadError().text +
                       "); the server would ignore it.");
    }
    if (doc.HasRoot(kConfigRoot)) {
        return CheckConfiguration(doc, text);
    }
    if (doc.HasRoot(kRightsRoot)) {
        return CheckRights(doc);
    }
    return Refused("The server applies a server configuration (root element " +
                   std::string(kConfigRoot) + ") or a rights file (root element " + kRightsRoot +
                   "); it would ignore this file.");
}

}  // namespace quillbox::remote
