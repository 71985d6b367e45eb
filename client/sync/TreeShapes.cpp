#include "client/sync/TreeShapes.h"

#include <cstdio>
#include <cstring>

#include "common/text/NameFit.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Path.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

bool TreeShapes::IsLink(const std::string& folder, const std::string& file) const {
    return platform::fs::IsSymlink(local_.LocalPath(folder, file));
}

platform::fs::Shape TreeShapes::ShapeOf(const std::string& folder, const std::string& file) const {
    return platform::fs::ShapeOf(local_.LocalPath(folder, file));
}

bool TreeShapes::IsFolder(const std::string& folder, const std::string& file) const {
    const std::string path = local_.LocalPath(folder, file);
    return !platform::fs::IsSymlink(path) && platform::fs::IsFolder(path);
}

bool TreeShapes::RemoveEmptyFolder(const std::string& folder, const std::string& file) const {
    return platform::fs::RemoveEmptyFolder(local_.LocalPath(folder, file));
}

std::optional<std::pair<std::string, std::string>> TreeShapes::FileInTheWay(
    const std::string& folder) const {
    if (folder == protocol::kRootFolderName) {
        return std::nullopt;
    }
    std::string parent(protocol::kRootFolderName);
    std::string walked;
    std::size_t from = 0;
    for (;;) {
        const std::size_t cut = folder.find('\\', from);
        const std::string part = folder.substr(from, cut - from);
        walked = walked.empty() ? part : walked + "\\" + part;
        const std::string path = local_.LocalFolder(walked);
        if (platform::fs::IsSymlink(path) || !platform::fs::Exists(path)) {
            return std::nullopt;  // a link is never followed; a missing part is made
        }
        if (platform::fs::IsFile(path)) {
            return std::make_pair(parent, part);
        }
        if (cut == std::string::npos) {
            return std::nullopt;
        }
        parent = walked;
        from = cut + 1;
    }
}

std::string TreeShapes::ConflictName(const std::string& folder, const std::string& file) const {
    const platform::LocalTime t = platform::NowLocal();
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d-%02d-%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    // The extension stays at the end, so that the copy opens as the file did.
    const std::size_t dot = file.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string extension = hasExtension ? file.substr(dot) : std::string();
    // Room for " (conflict " and ")" around the stamp, a counter and the extension.
    const std::string stem = StemThatFits(hasExtension ? file.substr(0, dot) : file,
                                          12 + std::strlen(stamp) + 6 + extension.size());
    for (int n = 1;; ++n) {
        std::string name =
            stem + " (conflict " + stamp + (n > 1 ? " " + std::to_string(n) : "") + ")" + extension;
        if (!platform::fs::Exists(local_.LocalPath(folder, name)) &&
            !platform::fs::IsSymlink(local_.LocalPath(folder, name))) {
            return name;
        }
    }
}

bool TreeShapes::Rename(const std::string& folder, const std::string& file,
                        const std::string& newName) const {
    return platform::fs::Move(local_.LocalPath(folder, file), local_.LocalPath(folder, newName));
}

}  // namespace quillbox::client
