#include "client/scan/ScanResultReader.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/text/Text.h"
#include "platform/FileSystem.h"

namespace quillbox::client {
namespace {

constexpr std::size_t kMaxDepth = 500;  // deeper nesting is refused, as the document does

// What isspace gives in the C locale, as the document class skips it.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsNameStart(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// "Folder12" with stem "Folder" gives 12; names that a numbered lookup never forms give nothing.
std::optional<std::uint32_t> Numbered(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem) || name.size() == stem.size() || name.size() > stem.size() + 10) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    for (std::size_t i = stem.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9' || (i == stem.size() && name[i] == '0')) {
            return std::nullopt;
        }
        v = v * 10 + static_cast<std::uint64_t>(name[i] - '0');
    }
    if (v == 0 || v > 0xFFFFFFFFull) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x200000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Character data as the document keeps it: line ends become LF, the five named entities and
// character references are replaced, anything else after "&" stays as it is.
std::string DecodeText(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '\r') {
            out += '\n';
            if (i + 1 < raw.size() && raw[i + 1] == '\n') {
                ++i;
            }
            continue;
        }
        if (c != '&') {
            out += c;
            continue;
        }
        const std::size_t semi = raw.find(';', i + 1);
        if (semi != std::string_view::npos) {
            const std::string_view ent = raw.substr(i + 1, semi - i - 1);
            static constexpr std::pair<std::string_view, char> kNamed[] = {
                {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
            bool done = false;
            for (const auto& [name, ch] : kNamed) {
                if (ent == name) {
                    out += ch;
                    i = semi;
                    done = true;
                    break;
                }
            }
            if (done) {
                continue;
            }
            // A character reference; an empty one is the character 0, which ends the text.
            if (!ent.empty() && ent[0] == '#') {
                const bool hex = ent.size() >= 2 && ent[1] == 'x';
                std::string_view digits = ent.substr(hex ? 2 : 1);
                std::uint64_t cp = 0;
                bool ok = true;
                for (char d : digits) {
                    int v = -1;
                    if (d >= '0' && d <= '9') {
                        v = d - '0';
                    } else if (hex && d >= 'a' && d <= 'f') {
                        v = d - 'a' + 10;
                    } else if (hex && d >= 'A' && d <= 'F') {
                        v = d - 'A' + 10;
                    }
                    if (v < 0) {
                        ok = false;
                        break;
                    }
                    cp = std::min<std::uint64_t>(
                        cp * (hex ? 16 : 10) + static_cast<std::uint64_t>(v), 0xFFFFFFFFull);
                }
                if (ok) {
                    if (cp == 0) {
                        return out;
                    }
                    AppendUtf8(out, static_cast<std::uint32_t>(cp));
                    i = semi;
                    continue;
                }
            }
        }
        out += c;
    }
    return out;
}

std::string Normalised(std::string text) {
    return IsValidUtf8(text) ? text : Utf8OrLatin1(text);
}

struct RawFile {
    std::uint32_t number = 0;
    std::string name, low, high, write;
};
struct RawFolder {
    std::uint32_t number = 0;
    std::string name, invisible;
    std::vector<RawFile> files;
};

enum class Role { Ignored, Root, Folder, FolderKey, File, FileKey };

struct Open {
    std::string_view name;
    Role role = Role::Ignored;
    std::string* key = nullptr;  // the key's text goes here while it is still empty
    bool hadChild = false;       // only a first child that is text gives the element its text
};

class Parser {
  public:
    // The document ends at a NUL byte, as the character buffer of the document class does.
    explicit Parser(std::string_view s) : s_(s.substr(0, s.find('\0'))) {}

    bool Run(std::vector<RawFolder>& folders) {
        folders_ = &folders;
        if (s_.starts_with("\xEF\xBB\xBF")) {
            p_ = 3;
        }
        // Like the document class, any node makes a document, an element or not.
        bool sawNode = false;
        for (;;) {
            // Whitespace before markup is no node; before text it belongs to the text.
            const std::size_t start = p_;
            while (p_ < s_.size() && IsSpace(s_[p_])) {
                ++p_;
            }
            if (p_ >= s_.size()) {
                return sawNode && stack_.empty();
            }
            if (s_[p_] != '<') {
                p_ = start;
            }
            if (!Node()) {
                return false;
            }
            sawNode = true;
        }
    }

  private:
    // One node at the current position (whitespace before it already skipped, unless text).
    bool Node() {
        if (s_[p_] != '<') {
            const std::size_t end = s_.find('<', p_);
            if (end == std::string_view::npos) {
                return false;
            }
            if (stack_.empty()) {
                onlyDeclarations_ = false;  // text of the document level is a node too
            }
            Text(s_.substr(p_, end - p_));
            p_ = end;
            return true;
        }
        if (Starts("<?")) {
            // Declarations only before everything else of the document.
            if (!stack_.empty() || !onlyDeclarations_) {
                return false;
            }
            return SkipPast(2, "?>");
        }
        if (stack_.empty()) {
            onlyDeclarations_ = false;
        }
        if (Starts("<!--")) {
            // Comments are no child here: an element's text skips them.
            return SkipPast(4, "-->");
        }
        if (Starts("<![CDATA[")) {
            const std::size_t start = p_ + 9;
            const std::size_t end = s_.find("]]>", start);
            if (end == std::string_view::npos) {
                return false;
            }
            Text(s_.substr(start, end - start), false);
            p_ = end + 3;
            return true;
        }
        if (Starts("<!")) {
            Child();
            return SkipPast(2, ">");
        }
        if (Starts("</")) {
            return Close();
        }
        return StartTag();
    }

    bool Starts(std::string_view t) const { return s_.substr(p_).starts_with(t); }
    // The end is searched behind the opener, so "<!-->" is no whole comment.
    bool SkipPast(std::size_t opener, std::string_view t) {
        const std::size_t end = s_.find(t, p_ + opener);
        if (end == std::string_view::npos) {
            return false;
        }
        p_ = end + t.size();
        return true;
    }

    std::string_view Name() {
        const std::size_t start = p_;
        if (p_ >= s_.size() || !IsNameStart(static_cast<unsigned char>(s_[p_]))) {
            return {};
        }
        while (p_ < s_.size() && IsNameChar(static_cast<unsigned char>(s_[p_]))) {
            ++p_;
        }
        return s_.substr(start, p_ - start);
    }

    // A node begins inside the innermost open element.
    void Child() {
        if (!stack_.empty()) {
            stack_.back().hadChild = true;
        }
    }

    void Text(std::string_view raw, bool decode = true) {
        if (stack_.empty()) {
            return;
        }
        Open& top = stack_.back();
        const bool first = !top.hadChild;
        top.hadChild = true;
        if (first && top.key != nullptr && top.key->empty()) {
            *top.key = Normalised(decode ? DecodeText(raw) : std::string(raw));
        }
    }

    bool StartTag() {
        Child();
        ++p_;
        const std::string_view name = Name();
        if (name.empty()) {
            return false;
        }
        // Attributes are checked for form and otherwise ignored.
        bool selfClosing = false;
        for (;;) {
            while (p_ < s_.size() && IsSpace(s_[p_])) {
                ++p_;
            }
            if (p_ >= s_.size()) {
                return false;
            }
            if (s_[p_] == '>') {
                ++p_;
                break;
            }
            if (s_[p_] == '/') {
                if (p_ + 1 >= s_.size() || s_[p_ + 1] != '>') {
                    return false;
                }
                p_ += 2;
                selfClosing = true;
                break;
            }
            if (Name().empty()) {
                return false;
            }
            while (p_ < s_.size() && IsSpace(s_[p_])) {
                ++p_;
            }
            if (p_ >= s_.size() || s_[p_] != '=') {
                return false;
            }
            ++p_;
            while (p_ < s_.size() && IsSpace(s_[p_])) {
                ++p_;
            }
            if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) {
                return false;
            }
            const std::size_t end = s_.find(s_[p_], p_ + 1);
            if (end == std::string_view::npos) {
                return false;
            }
            p_ = end + 1;
        }
        if (stack_.size() >= kMaxDepth) {
            return false;
        }
        stack_.push_back(Enter(name));
        if (selfClosing) {
            stack_.pop_back();
        }
        return true;
    }

    Open Enter(std::string_view name) {
        Open e{name};
        const Role parent = stack_.empty() ? Role::Ignored : stack_.back().role;
        if (stack_.empty()) {
            if (name == "Scanresult" && !rootTaken_) {
                rootTaken_ = true;
                e.role = Role::Root;
            }
        } else if (parent == Role::Root) {
            if (auto n = Numbered(name, "Folder")) {
                folders_->push_back(RawFolder{*n, {}, {}, {}});
                e.role = Role::Folder;
            }
        } else if (parent == Role::Folder) {
            RawFolder& f = folders_->back();
            if (name == "Foldername" || name == "Invisible") {
                e.role = Role::FolderKey;
                e.key = name == "Foldername" ? &f.name : &f.invisible;
            } else if (auto n = Numbered(name, "File")) {
                f.files.push_back(RawFile{*n, {}, {}, {}, {}});
                e.role = Role::File;
            }
        } else if (parent == Role::File) {
            RawFile& file = folders_->back().files.back();
            e.role = Role::FileKey;
            if (name == "Filename") {
                e.key = &file.name;
            } else if (name == "TimeLow") {
                e.key = &file.low;
            } else if (name == "TimeHigh") {
                e.key = &file.high;
            } else if (name == "Write") {
                e.key = &file.write;
            } else {
                e.role = Role::Ignored;
            }
        }
        return e;
    }

    bool Close() {
        p_ += 2;
        const std::string_view name = Name();
        while (p_ < s_.size() && IsSpace(s_[p_])) {
            ++p_;
        }
        if (name.empty() || p_ >= s_.size() || s_[p_] != '>' || stack_.empty() ||
            stack_.back().name != name) {
            return false;
        }
        ++p_;
        stack_.pop_back();
        return true;
    }

    std::string_view s_;
    std::size_t p_ = 0;
    std::vector<Open> stack_;
    std::vector<RawFolder>* folders_ = nullptr;
    bool rootTaken_ = false;
    bool onlyDeclarations_ = true;
};

// The first element of each number, in number order (a stable sort keeps document order).
template <class T>
void FirstOfEachNumber(std::vector<T>& items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const T& a, const T& b) { return a.number < b.number; });
    items.erase(std::unique(items.begin(), items.end(),
                            [](const T& a, const T& b) { return a.number == b.number; }),
                items.end());
}

bool IsTrue(const std::string& t) {
    std::string u;
    for (char c : t) {
        u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return u == "TRUE" || u == "YES" || t == "1";
}

}  // namespace

bool ScanResultReader::ReadFile(const std::string& path, std::vector<ScanFolder>& folders,
                                std::vector<ScanFile>& files) {
    folders.clear();
    files.clear();
    std::string text;
    return platform::fs::ReadWholeFile(path, text) && ReadText(text, folders, files);
}

bool ScanResultReader::ReadText(std::string_view text, std::vector<ScanFolder>& folders,
                                std::vector<ScanFile>& files) {
    folders.clear();
    files.clear();
    std::vector<RawFolder> raw;
    if (!Parser(text).Run(raw)) {
        return false;
    }
    FirstOfEachNumber(raw);
    std::uint32_t expected = 1;
    for (RawFolder& rf : raw) {
        if (rf.number != expected++ || rf.name.empty()) {
            break;
        }
        ScanFolder folder;
        folder.name = std::move(rf.name);
        folder.invisible = !rf.invisible.empty();
        folder.firstFile = files.size();
        FirstOfEachNumber(rf.files);
        std::uint32_t expectedFile = 1;
        for (RawFile& r : rf.files) {
            if (r.number != expectedFile++ || r.name.empty()) {
                break;
            }
            ScanFile f;
            f.name = std::move(r.name);
            f.complete = !r.low.empty() && !r.high.empty();
            f.time = static_cast<std::uint64_t>(ScanResultIndex::ParseHalf(r.high)) << 32 |
                     ScanResultIndex::ParseHalf(r.low);
            f.write = !r.write.empty() && IsTrue(r.write);
            files.push_back(std::move(f));
        }
        folder.fileCount = files.size() - folder.firstFile;
        folders.push_back(std::move(folder));
        std::vector<RawFile>().swap(rf.files);  // free as we go
    }
    return true;
}

}  // namespace quillbox::client
