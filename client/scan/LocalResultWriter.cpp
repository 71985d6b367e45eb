#include "client/scan/LocalResultWriter.h"

#include <map>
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
    std::vector<LocalChanges::Change> added;
    std::map<std::string_view, std::vector<std::size_t>> addedIn;
    std::vector<std::string_view> addedFolders;
    if (changes != nullptr) {
        added = changes->Added();
        for (std::size_t i = 0; i < added.size(); ++i) {
            auto [it, fresh] = addedIn.try_emplace(added[i].folder);
            if (fresh) {
                addedFolders.push_back(added[i].folder);
            }
            it->second.push_back(i);
        }
    }

    XmlStreamWriter writer;
    if (!writer.Open(path)) {
        return false;
    }
    writer.StartElement("Scanresult");
    ElementWriter out(writer);
    auto writeAdded = [&](std::string_view folder) {
        const auto it = addedIn.find(folder);
        if (it == addedIn.end()) {
            return;
        }
        for (std::size_t i : it->second) {
            out.File(folder, added[i].file, added[i].time);
        }
        addedIn.erase(it);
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
        writeAdded(folder.name);
        out.EndFolder();
    }
    for (std::string_view folder : addedFolders) {
        writeAdded(folder);
        out.EndFolder();
    }
    return writer.Commit();
}

}  // namespace quillbox::client
