#include "client/scan/LocalResultWriter.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "xmlconfig/XmlStreamWriter.h"

namespace quillbox::client {
namespace {

class ElementWriter {
  public:
    explicit ElementWriter(XmlStreamWriter& w) : w_(w) {}
    // A folder element is started with its first file, so that none is empty.
    void File(std::string_view folder, std::string_view name, std::uint64_t time) {
        if (!open_ || folder != folder_) {
            if (open_) {
                w_.EndElement();
            }
            w_.StartElement("Folder" + std::to_string(++folders_));
            w_.TextElement("Foldername", folder);
            folder_ = std::string(folder);
            open_ = true;
            files_ = 0;
        }
        w_.StartElement("File" + std::to_string(++files_));
        w_.TextElement("Filename", name);
        w_.TextElement("TimeLow", std::to_string(static_cast<std::uint32_t>(time)));
        w_.TextElement("TimeHigh", std::to_string(static_cast<std::uint32_t>(time >> 32)));
        w_.EndElement();
    }
    void EndFolder() {
        if (open_) {
            w_.EndElement();
            open_ = false;
        }
    }

  private:
    XmlStreamWriter& w_;
    std::string folder_;
    bool open_ = false;
    int folders_ = 0;
    int files_ = 0;
};

}  // namespace

bool WriteLocalResult(const std::string& path, const ScanResultIndex& result,
                      const LocalChanges* changes) {
    // Files that came to be, grouped by their folder in the order of their first one.
    LocalChanges::AddedFiles added;
    std::unordered_map<std::string_view, std::size_t> addedIn;  // folder: into added.folders
    std::vector<bool> addedWritten;
    if (changes != nullptr) {
        added = changes->AddedByFolder();
        for (std::size_t g = 0; g < added.folders.size(); ++g) {
            addedIn.emplace(added.folders[g].folder, g);
        }
        addedWritten.assign(added.folders.size(), false);
    }

    XmlStreamWriter writer;
    writer.SetFileMode(0600);  // the names of every file of the project
    if (!writer.Open(path)) {
        return false;
    }
    writer.StartElement("Scanresult");
    ElementWriter out(writer);
    auto writeAdded = [&](std::size_t g) {
        if (addedWritten[g]) {
            return;
        }
        addedWritten[g] = true;
        const LocalChanges::AddedFolder& folder = added.folders[g];
        for (std::size_t i = 0; i < folder.count; ++i) {
            const LocalChanges::Change c = changes->At(added.changes[folder.first + i]);
            out.File(folder.folder, c.file, c.time);
        }
    };
    for (const ScanFolder& folder : result.Folders()) {
        for (std::size_t i = 0; i < folder.fileCount; ++i) {
            const ScanFile& f = result.Files()[folder.firstFile + i];
            const std::string_view name = result.Name(f);
            std::uint64_t time = f.time;
            if (changes != nullptr) {
                if (const auto change = changes->Of(folder.name, name)) {
                    if (change->kind == LocalChanges::Kind::Removed) {
                        continue;
                    }
                    time = change->time;
                }
            }
            out.File(folder.name, name, time);
        }
        if (const auto it = addedIn.find(folder.name); it != addedIn.end()) {
            writeAdded(it->second);
        }
        out.EndFolder();
    }
    for (std::size_t g = 0; g < added.folders.size(); ++g) {
        writeAdded(g);
        out.EndFolder();
    }
    return writer.Commit();
}

}  // namespace quillbox::client
