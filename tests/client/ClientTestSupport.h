// Helpers of the client tests: a log window stand-in that collects what is posted to it, and
// scan-result files written from a short description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/log/LogEntry.h"
#include "platform/MessageLoop.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace quillbox::client::support {

// Collects the entries and user-activity lines posted to its target.
class LogCollector {
  public:
    struct Line {
        std::string text;
        int level = 0;
        bool user = false;
    };
    LogTarget Target() const { return LogTarget(loop_.Target()); }

    // Everything posted so far (and kept from earlier calls).
    const std::vector<Line>& Lines() {
        while (std::optional<LogMessage> m = loop_.Take(0)) {
            if (const LogEntry* e = std::get_if<LogEntry>(&*m)) {
                lines_.push_back({e->text, e->level, false});
            } else if (const auto* u = std::get_if<UserActivityEntry>(&*m)) {
                lines_.push_back({u->text, kLogInfo, true});
            }
        }
        return lines_;
    }
    int Count(const std::string& text, int level = -1, bool user = false) {
        int n = 0;
        for (const Line& l : Lines()) {
            if (l.text == text && l.user == user && (level < 0 || l.level == level)) {
                ++n;
            }
        }
        return n;
    }
    bool Has(const std::string& text, int level = -1) { return Count(text, level) > 0; }
    int CountContaining(const std::string& piece) {
        int n = 0;
        for (const Line& l : Lines()) {
            n += l.text.find(piece) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::string Dump() {
        std::string out;
        for (const Line& l : Lines()) {
            out += (l.user ? "U " : std::to_string(l.level) + " ") + l.text + "\n";
        }
        return out;
    }

  private:
    platform::MessageLoop<LogMessage> loop_;
    std::vector<Line> lines_;
};

struct FileRow {
    std::string name;
    std::string low;    // TimeLow text ("" leaves the element out)
    std::string high;   // TimeHigh text
    std::string write;  // Write text ("" leaves it out)
};
struct FolderRow {
    std::string name;
    std::vector<FileRow> files;
    bool invisible = false;
};

inline FileRow F(std::string name, std::uint64_t time, bool write = true) {
    return {std::move(name), std::to_string(static_cast<std::uint32_t>(time)),
            std::to_string(static_cast<std::uint32_t>(time >> 32)), write ? "true" : "false"};
}

// Writes a scan result as the writers of both sides lay it out.
inline bool WriteScanResult(const std::string& path, const std::vector<FolderRow>& folders) {
    XmlConfigDocument doc;
    if (!doc.Create(path, "Scanresult")) {
        return false;
    }
    int n = 0;
    for (const FolderRow& folder : folders) {
        const std::string fe = "Folder" + std::to_string(++n);
        doc.AppendElement({"Scanresult"}, fe);
        doc.SetOrAddText({"Scanresult", fe}, "Foldername", folder.name);
        if (folder.invisible) {
            doc.SetOrAddText({"Scanresult", fe}, "Invisible", "true");
        }
        int m = 0;
        for (const FileRow& file : folder.files) {
            const std::string fi = "File" + std::to_string(++m);
            doc.AppendElement({"Scanresult", fe}, fi);
            doc.SetOrAddText({"Scanresult", fe, fi}, "Filename", file.name);
            if (!file.low.empty()) {
                doc.SetOrAddText({"Scanresult", fe, fi}, "TimeLow", file.low);
            }
            if (!file.high.empty()) {
                doc.SetOrAddText({"Scanresult", fe, fi}, "TimeHigh", file.high);
            }
            if (!file.write.empty()) {
                doc.SetOrAddText({"Scanresult", fe, fi}, "Write", file.write);
            }
        }
    }
    return doc.Save();
}

}  // namespace quillbox::client::support
