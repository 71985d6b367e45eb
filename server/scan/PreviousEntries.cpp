#include "server/scan/PreviousEntries.h"

#include <charconv>

#include "server/scan/ScanResultWriter.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::server {

namespace {

bool InOrBelow(const std::string& name, const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        if (name == folder || (name.size() > folder.size() && name.starts_with(folder) &&
                               name[folder.size()] == '\\')) {
            return true;
        }
    }
    return false;
}

bool ReadHalf(const std::string& text, std::uint32_t& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return !text.empty() && ec == std::errc() && ptr == end;
}

}  // namespace

std::vector<PreviousFolder> PreviousEntriesBelow(const std::string& resultPath,
                                                 const std::vector<std::string>& folders) {
    std::vector<PreviousFolder> found;
    XmlConfigDocument doc;
    if (folders.empty() || !doc.Load(resultPath)) {
        return found;
    }
    for (int n = 1;; ++n) {
        const std::string fe = "Folder" + std::to_string(n);
        PreviousFolder folder;
        folder.name = doc.GetText({kScanResultRoot, fe}, "Foldername");
        if (folder.name.empty()) {
            break;
        }
        if (!InOrBelow(folder.name, folders)) {
            continue;
        }
        folder.invisible = !doc.GetText({kScanResultRoot, fe}, "Invisible").empty();
        for (int m = 1; !folder.invisible; ++m) {
            const std::string fi = "File" + std::to_string(m);
            PreviousFile file;
            file.name = doc.GetText({kScanResultRoot, fe, fi}, "Filename");
            std::uint32_t low = 0;
            std::uint32_t high = 0;
            if (file.name.empty() ||
                !ReadHalf(doc.GetText({kScanResultRoot, fe, fi}, "TimeLow"), low) ||
                !ReadHalf(doc.GetText({kScanResultRoot, fe, fi}, "TimeHigh"), high)) {
                break;
            }
            if (m == 1) {
                folder.writable = doc.GetBool({kScanResultRoot, fe, fi}, "Write", false);
            }
            file.lastWrite = (static_cast<platform::FileTime>(high) << 32) | low;
            folder.files.push_back(std::move(file));
        }
        if (folder.invisible || !folder.files.empty()) {
            found.push_back(std::move(folder));
        }
    }
    return found;
}

}  // namespace quillbox::server
