#include "server/admin/UploadedConfigFile.h"

#include "common/text/Text.h"
#include "platform/Path.h"
#include "server/admin/ConfigurationReplacement.h"
#include "server/model/ServerConfiguration.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

namespace {

std::string XmlProjectName(const std::string& path) {
    XmlConfigDocument doc;
    return doc.Load(path) ? doc.GetText({"UserRights"}, "Projectname") : std::string();
}

}  // namespace

UploadedFileKind ClassifyUploadedFile(const std::string& path) {
    XmlConfigDocument doc;
    if (!doc.Load(path)) {
        return UploadedFileKind::Neither;
    }
    if (!doc.GetText({kServerConfigRoot, "General"}, "GlobalKey").empty()) {
        return UploadedFileKind::ServerConfiguration;
    }
    if (!doc.GetText({"UserRights"}, "Projectname").empty()) {
        return UploadedFileKind::RightsFile;
    }
    return UploadedFileKind::Neither;
}

UploadedFileOutcome ApplyUploadedConfigFile(
    const std::string& path, XmlConfigDocument& config, const ConfigurationReplacement& replacement,
    const std::function<bool(const std::string& path)>& updateRights, const LogTarget& log) {
    const std::string name(platform::LastPart(path));
    switch (ClassifyUploadedFile(path)) {
        case UploadedFileKind::ServerConfiguration:
            if (replacement.Replace(config, path)) {
                return UploadedFileOutcome::ConfigurationReplaced;
            }
            log.Warning("Uploaded configuration " + name +
                        " not applied: it or the running configuration cannot be read");
            return UploadedFileOutcome::Ignored;
        case UploadedFileKind::RightsFile:
            if (updateRights && updateRights(path)) {
                return UploadedFileOutcome::RightsUpdated;
            }
            log.Warning("Uploaded rights file " + name +
                        " not applied: the server has no project '" +
                        PrintableForLog(XmlProjectName(path)) + "'");
            return UploadedFileOutcome::Ignored;
        case UploadedFileKind::Neither:
            break;
    }
    log.Warning("Uploaded file " + name +
                " not applied: it is neither a server configuration (QuillboxServer_Config with "
                "a GlobalKey) nor a rights file (UserRights with a Projectname)");
    return UploadedFileOutcome::Ignored;
}

}  // namespace quillbox::server
