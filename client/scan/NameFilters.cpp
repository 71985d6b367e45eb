#include "client/scan/NameFilters.h"

namespace quillbox::client {

bool FolderNameFiltered(std::string_view name, const std::vector<std::string>& folderFilters) {
    for (const std::string& f : folderFilters) {
        if (name == f) {
            return true;
        }
    }
    return false;
}

bool FolderPathFiltered(std::string_view path, const std::vector<std::string>& folderFilters) {
    if (folderFilters.empty()) {
        return false;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find('\\', start);
        if (FolderNameFiltered(path.substr(start, end - start), folderFilters)) {
            return true;
        }
        if (end == std::string_view::npos) {
            return false;
        }
        start = end + 1;
    }
}

bool FileNameFiltered(std::string_view name, const std::vector<std::string>& fileFilters) {
    for (const std::string& f : fileFilters) {
        if (name.find(f) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace quillbox::client
