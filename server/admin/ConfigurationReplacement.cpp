#include "server/admin/ConfigurationReplacement.h"

#include "platform/FileSystem.h"
#include "server/model/ServerConfiguration.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {
namespace {

std::string ProjectElement(int n) {
    return "Project" + std::to_string(n);
}

bool HasProject(const XmlConfigDocument& doc, int n) {
    return !doc.GetText({kServerConfigRoot, ProjectElement(n)}, "Projectname").empty();
}

// Removes every element of the numbers the new file will use, and one more: an old project
// element left behind there would be read after (or instead of) the upload's projects.
void RemoveProjects(XmlConfigDocument& current, const XmlConfigDocument& upload) {
    for (int n = 1;; ++n) {
        const bool named = HasProject(current, n);
        bool removed = false;
        while (current.RemoveElement(kServerConfigRoot, ProjectElement(n))) {
            removed = true;
        }
        if (!named && !removed && !HasProject(upload, n)) {
            return;
        }
    }
}

// Copies the upload's project elements 1, 2, ... as text behind General, each behind the one
// before, until the first number the upload lacks.
void SpliceProjects(XmlConfigDocument& current, const std::string& configPath,
                    const std::string& uploadPath) {
    std::string marker = "</General>";
    for (int n = 1;; ++n) {
        const std::string start = "<" + ProjectElement(n) + ">";
        const std::string end = "</" + ProjectElement(n) + ">";
        if (!current.SpliceSection(configPath, uploadPath, marker, kServerConfigRoot, end,
                                   "General", start)) {
            return;
        }
        marker = end;
    }
}

}  // namespace

ConfigurationReplacement::ConfigurationReplacement(const platform::Clock& clock, LogTarget log,
                                                   std::string configPath, std::string backupFolder)
    : log_(std::move(log)),
      configPath_(std::move(configPath)),
      backup_(clock, std::move(backupFolder)) {}

bool ConfigurationReplacement::Replace(XmlConfigDocument& config,
                                       const std::string& uploadPath) const {
    XmlConfigDocument upload;
    // The running document is only replaced once the new file is written.
    XmlConfigDocument current;
    current.SetFileMode(config.FileMode() != 0 ? config.FileMode() : 0600);
    if (!upload.Load(uploadPath) || !current.Load(configPath_)) {
        return false;
    }
    backup_.Copy(configPath_, ConfigurationBackup::kOld);

    // The settings an upload brings along, in table order; every other element of General
    // (GlobalKey, ActivateRemote, PasswordRemote, TCPIPListenPort, ...) stays.
    for (const auto& setting : ServerSettings::Table()) {
        if (setting.takenFromUpload) {
            current.SetText({kServerConfigRoot, "General"}, setting.key,
                            upload.GetText({kServerConfigRoot, "General"}, setting.key));
        }
    }
    RemoveProjects(current, upload);
    if (!current.Save()) {
        return false;
    }
    SpliceProjects(current, configPath_, uploadPath);

    backup_.Copy(configPath_, ConfigurationBackup::kNew);
    log_.Warning(kUpdatedText);
    backup_.Copy(uploadPath, ConfigurationBackup::kDownload);
    platform::fs::Delete(uploadPath);
    config = std::move(current);
    return true;
}

}  // namespace quillbox::server
