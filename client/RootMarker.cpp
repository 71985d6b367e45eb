#include "client/RootMarker.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::client {
namespace {

constexpr const char* kRootLine = "root=";

// The path as one word of a shell command line.
std::string ShellQuoted(const std::string& path) {
    std::string out = "'";
    for (const char c : path) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

}  // namespace

RootMarker::RootMarker(const ClientProject& project, ClientFolders folders, LogTarget log,
                       Notice notice)
    : project_(project),
      folders_(std::move(folders)),
      log_(std::move(log)),
      notice_(std::move(notice)) {}

std::string RootMarker::MarkerPath() const {
    return platform::JoinPath(project_.rootPath, kFileName);
}

bool RootMarker::Check() {
    const std::string& root = project_.rootPath;
    const std::string record = folders_.SynchronisedPath(project_.projectName);
    const std::string marker = MarkerPath();
    // Only what could be looked at counts as missing: a root that is gone or cannot be listed
    // fails in the scan with its own message.
    if (!platform::fs::IsFile(record) || !platform::fs::IsFolder(root) ||
        platform::fs::Exists(marker) || !platform::fs::ListFolder(root)) {
        refusalReported_ = false;
        return true;
    }
    if (!refusalReported_) {
        refusalReported_ = true;
        const std::string before = RecordedRoot(record);
        log_.Error("project '" + project_.projectName + "': the root folder " +
                   platform::ToNativePath(root) + " lacks its marker " + kFileName +
                   " although the project has been synchronised" +
                   (before.empty() || before == root ? std::string()
                                                     : " (with the root folder " + before + ")") +
                   ": it may be a disk that is not mounted, or a folder replaced or emptied. "
                   "Nothing is synchronised, so that the files it lacks are not deleted on the "
                   "server. If this folder is the project's root, confirm it by creating the "
                   "marker (touch " +
                   ShellQuoted(platform::ToNativePath(marker)) +
                   "); the next cycle then carries its changes, deletions included, to the "
                   "server, and QuillboxClient --headless --once --dry-run shows them first");
        if (notice_) {
            notice_("Project '" + project_.projectName +
                    "' is not synchronised: its root folder lacks its marker (see the log)");
        }
    }
    return false;
}

void RootMarker::Confirm() {
    const std::string marker = MarkerPath();
    if (!platform::fs::Exists(marker) && !WriteMarker(marker)) {
        if (!markerFailureReported_) {
            markerFailureReported_ = true;
            log_.Warning("project '" + project_.projectName + "': unable to write the marker " +
                         platform::ToNativePath(marker) +
                         "; without it an unmounted disk or an emptied root folder cannot be "
                         "told from a root whose files were deleted");
        }
        return;
    }
    markerFailureReported_ = false;
    const std::string record = folders_.SynchronisedPath(project_.projectName);
    if (!platform::fs::IsFile(record) || RecordedRoot(record) != project_.rootPath) {
        WriteRecord(record);
    }
}

bool RootMarker::WriteMarker(const std::string& path) const {
    return platform::fs::WriteWholeFile(
        path,
        "This folder is the root of the Quillbox project '" + project_.projectName +
            "'.\nThe client synchronises it only while this file is here: a root "
            "without it (a disk that is not mounted, a folder replaced or emptied) "
            "is left alone, so that the files it lacks are not deleted on the "
            "server.\n",
        false);
}

bool RootMarker::WriteRecord(const std::string& path) const {
    // Written aside and moved into place, so that a record is whole or absent.
    const std::string aside = path + ".new";
    if (!platform::fs::WriteWholeFile(aside, kRootLine + project_.rootPath + "\n", true) ||
        !platform::fs::Move(aside, path)) {
        platform::fs::Delete(aside);
        return false;
    }
    return true;
}

std::string RootMarker::RecordedRoot(const std::string& record) const {
    std::string text;
    if (!platform::fs::ReadWholeFile(record, text) || !text.starts_with(kRootLine)) {
        return {};
    }
    text.erase(0, std::string(kRootLine).size());
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.erase(end);
    }
    return text;
}

}  // namespace quillbox::client
