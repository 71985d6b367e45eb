#include "client/scan/StoredNames.h"

#include <algorithm>

#include "platform/FileSystem.h"
#include "protocol/wire/TransferNames.h"

namespace quillbox::client {

using protocol::NameRule;

std::string StoredNamesPath(const ClientFolders& folders, std::string_view project) {
    return WorkingPath(folders.config, "Names_" + protocol::FileNameSafe(project) + ".txt");
}

NameRule StoredNames(const ClientFolders& folders, std::string_view project) {
    return platform::fs::IsFile(StoredNamesPath(folders, project)) ? NameRule::Utf8
                                                                   : NameRule::OldWire;
}

bool NoteStoredNames(const ClientFolders& folders, std::string_view project, NameRule names) {
    const std::string path = StoredNamesPath(folders, project);
    const bool marked = platform::fs::IsFile(path);
    if (names == NameRule::OldWire) {
        return !marked || platform::fs::Delete(path);
    }
    if (marked) {
        return true;
    }
    return platform::fs::WriteWholeFile(path, "UTF-8\n", false);
}

ScanResultIndex NarrowedTo(const ScanResultIndex& result, NameRule names,
                           ScanResultIndex::Lookups lookups) {
    ScanResultIndex out;
    for (const ScanFolder& folder : result.Folders()) {
        if (!protocol::FolderTravels(folder.name, names)) {
            continue;
        }
        out.AddFolder(folder.name, folder.invisible);
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& f = result.Files()[folder.firstFile + i];
            const std::string_view name = result.Name(f);
            // An incomplete element ends the folder's reading; it stays to end it here too.
            if (!f.complete || protocol::FileTravels(folder.name, name, names)) {
                out.AddFile(name, f.time, f.write, f.complete);
            }
        }
    }
    out.Finish(lookups);
    return out;
}

std::vector<SentStep> NarrowedTo(std::vector<SentStep> steps, NameRule names) {
    std::erase_if(steps, [names](const SentStep& s) {
        return !protocol::PathTravels(s.folder, s.file, names);
    });
    return steps;
}

}  // namespace quillbox::client
