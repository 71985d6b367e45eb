#include "server/admin/UploadedConfigFile.h"

#include "server/admin/ConfigurationReplacement.h"
#include "server/model/ServerConfiguration.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

UploadedFileKind ClassifyUploadedFile(const std::string& path) {
    XmlConfigDocument doc;
    if (!doc.Load(path)) {
        return UploadedFileKind::Neither;
    }
    if (!doc.GetText(2, "GlobalKey", kServerConfigRoot, "General").empty()) {
        return UploadedFileKind::ServerConfiguration;
    }
    if (!doc.GetText(1, "Projectname", "UserRights").empty()) {
        return UploadedFileKind::RightsFile;
    }
    return UploadedFileKind::Neither;
}

UploadedFileOutcome ApplyUploadedConfigFile(
    const std::string& path, XmlConfigDocument& config, const ConfigurationReplacement& replacement,
    const std::function<void(const std::string& path)>& updateRights) {
    switch (ClassifyUploadedFile(path)) {
        case UploadedFileKind::ServerConfiguration:
            return replacement.Replace(config, path) ? UploadedFileOutcome::ConfigurationReplaced
                                                     : UploadedFileOutcome::Ignored;
        case UploadedFileKind::RightsFile:
            if (updateRights) {
                updateRights(path);
                return UploadedFileOutcome::RightsUpdated;
            }
            return UploadedFileOutcome::Ignored;
        case UploadedFileKind::Neither:
            break;
    }
    return UploadedFileOutcome::Ignored;
}

}  // namespace quillbox::server
