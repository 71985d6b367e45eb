#include "protocol/wire/TransferNames.h"

#include "platform/FileSystem.h"
#include "platform/Path.h"

namespace quillbox::protocol {
namespace {

bool IsSafePart(std::string_view part) {
    if (part.empty() || part == "." || part == "..") {
        return false;
    }
    for (char c : part) {
        if (c == '\0' || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

template <class F>
bool ForEachPart(std::string_view folder, F f) {
    std::size_t start = 0;
    for (;;) {
        std::size_t end = folder.find('\\', start);
        std::string_view part = folder.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!f(part, end == std::string_view::npos ? folder.size() : end)) {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

}  // namespace

bool IsSafeFileName(std::string_view name) {
    return IsSafePart(name);
}

bool IsSafeFolderName(std::string_view folder) {
    if (folder == kRootFolderName) {
        return true;
    }
    if (folder.size() >= 2 && IsLetter(folder[0]) && folder[1] == ':') {
        return false;
    }
    return ForEachPart(folder, [](std::string_view part, std::size_t) { return IsSafePart(part); });
}

bool FolderAvoidsLinks(std::string_view root, std::string_view folder) {
    if (folder == kRootFolderName) {
        return true;
    }
    std::string rootText(root);
    return ForEachPart(folder, [&](std::string_view, std::size_t end) {
        const std::string path = platform::JoinPath(rootText, folder.substr(0, end));
        return !platform::fs::IsSymlink(path);
    });
}

std::string ProjectFilePath(std::string_view root, std::string_view folder, std::string_view file) {
    std::string path(root);
    path += '\\';
    if (folder != kRootFolderName) {
        path += folder;
        path += '\\';
    }
    path += file;
    return path;
}

std::string ProjectRelativeName(std::string_view folder, std::string_view file) {
    return folder == kRootFolderName ? std::string(file) : platform::JoinPath(folder, file);
}

std::string FileNameSafe(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '/' || c == '\\') {
            c = '_';
        }
    }
    return out;
}

}  // namespace quillbox::protocol
