#include "client/scan/ScanResultReader.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "common/text/Text.h"
#include "platform/File.h"
#include "xmlconfig/XmlLineEnds.h"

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

// The bytes of the document: all of a text in memory, or a file read piece by piece so that
// only a window of it is held. The document ends at a NUL byte, as the character buffer of the
// document class does.
class Input {
  public:
    explicit Input(std::string_view text) : view_(text.substr(0, text.find('\0'))) {}
    explicit Input(platform::File& file) : file_(&file) {}

    std::string_view View() const { return file_ ? std::string_view(buffer_) : view_; }
    bool Failed() const { return failed_; }

    // Reads the next piece behind what is held; false at the end (or after a read error).
    bool More() {
        if (file_ == nullptr || ended_) {
            return false;
        }
        const std::size_t held = buffer_.size();
        buffer_.resize(held + kPiece);
        std::size_t got = 0;
        if (file_->Read(buffer_.data() + held, kPiece, got) != platform::FileError::None) {
            failed_ = true;
            got = 0;
        }
        buffer_.resize(held + got);
        const std::size_t nul = std::string_view(buffer_).find('\0', held);
        if (nul != std::string_view::npos) {
            buffer_.resize(nul);
            ended_ = true;
        }
        if (got == 0) {
            ended_ = true;
        }
        return buffer_.size() > held;
    }
    // Forgets the bytes before pos once they are many; gives how far positions moved.
    std::size_t Drop(std::size_t pos) {
        if (file_ == nullptr || pos < kPiece) {
            return 0;
        }
        buffer_.erase(0, pos);
        return pos;
    }

  private:
    static constexpr std::size_t kPiece = 64 * 1024;
    std::string_view view_;
    platform::File* file_ = nullptr;
    std::string buffer_;
    bool ended_ = false;
    bool failed_ = false;
};

// A numbered element as read, before the first of each number is chosen.
struct RawFolder {
    std::uint32_t number = 0;
    std::string name;
    bool invisible = false;
    std::size_t firstFile = 0;  // into the raw files, in document order
    std::size_t fileCount = 0;
};
struct RawFile {
    std::uint32_t number = 0;
    bool nameSet : 1 = false, lowSet : 1 = false, highSet : 1 = false, writeSet : 1 = false;
    // Complete and not wanted: counted for the numbering, its file and name not kept.
    bool dropped : 1 = false;
};
static_assert(sizeof(RawFile) == 8);

enum class Role { Ignored, Root, Folder, FolderKey, File, FileKey };
enum class Key { None, Foldername, Invisible, Filename, TimeLow, TimeHigh, Write };

struct Open {
    std::string name;  // short: element names of scan results fit the string itself
    Role role = Role::Ignored;
    Key key = Key::None;
    bool hadChild = false;  // only a first child that is text gives the element its text
};

bool IsTrue(const std::string& t) {
    std::string u;
    for (char c : t) {
        u += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return u == "TRUE" || u == "YES" || t == "1";
}

// Reads folder and file elements as they come: the files go straight into the index (names into
// its text, times and Write into the file), the numbers and what is set beside them.
class Parser {
  public:
    Parser(Input& in, std::string& text, std::vector<ScanFile>& files,
           std::vector<RawFolder>& folders, std::vector<RawFile>& raw,
           const ScanResultReader::Wanted* wanted)
        : in_(in), text_(text), files_(files), folders_(folders), raw_(raw), wanted_(wanted) {}

    bool Run() {
        Refresh();
        while (s_.size() < 3 && More()) {
        }
        if (s_.starts_with("\xEF\xBB\xBF")) {
            p_ = 3;
        }
        // Like the document class, any node makes a document, an element or not.
        bool sawNode = false;
        for (;;) {
            const std::size_t dropped = in_.Drop(p_);
            if (dropped > 0) {
                p_ -= dropped;
                Refresh();
            }
            WholeNode();
            // Whitespace before markup is no node; before text it belongs to the text.
            const std::size_t start = p_;
            while (p_ < s_.size() && IsSpace(s_[p_])) {
                ++p_;
            }
            if (p_ >= s_.size()) {
                return sawNode && stack_.empty() && !in_.Failed();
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
    void Refresh() { s_ = in_.View(); }
    bool More() {
        const bool more = in_.More();
        Refresh();
        return more;
    }
    // The position of t at or after from, reading on as needed; npos at the end of the input.
    std::size_t Find(std::size_t from, std::string_view t) {
        for (;;) {
            const std::size_t at = s_.find(t, from);
            if (at != std::string_view::npos) {
                return at;
            }
            if (s_.size() >= t.size()) {
                from = std::max(from, s_.size() - t.size() + 1);
            }
            if (!More()) {
                return std::string_view::npos;
            }
        }
    }
    // Reads on until the node at the current position (after any whitespace) lies whole in
    // what is held, so that parsing it never meets the end of a piece.
    void WholeNode() {
        std::size_t q = p_;
        for (;;) {
            while (q < s_.size() && IsSpace(s_[q])) {
                ++q;
            }
            if (q < s_.size() || !More()) {
                break;
            }
        }
        if (q >= s_.size()) {
            return;
        }
        if (s_[q] != '<') {
            Find(q, "<");
            return;
        }
        while (s_.size() - q < 9 && More()) {
        }
        const std::string_view at = s_.substr(q);
        if (at.starts_with("<?")) {
            Find(q + 2, "?>");
        } else if (at.starts_with("<!--")) {
            Find(q + 4, "-->");
        } else if (at.starts_with("<![CDATA[")) {
            Find(q + 9, "]]>");
        } else if (at.starts_with("<!") || at.starts_with("</")) {
            Find(q + 2, ">");
        } else {
            // A start tag ends at the first ">" outside quoted attribute values.
            for (std::size_t i = q + 1;; ++i) {
                while (i >= s_.size()) {
                    if (!More()) {
                        return;
                    }
                }
                const char c = s_[i];
                if (c == '>') {
                    return;
                }
                if (c == '"' || c == '\'') {
                    i = Find(i + 1, std::string_view(&c, 1));
                    if (i == std::string_view::npos) {
                        return;
                    }
                }
            }
        }
    }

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
            // A CDATA section's line ends are XML's line ends too; nothing else is replaced.
            Text(XmlLineEnds(s_.substr(start, end - start)), false);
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
        if (!first || top.key == Key::None || KeySet(top.key)) {
            return;
        }
        const std::string text = Normalised(decode ? DecodeText(raw) : std::string(raw));
        if (!text.empty()) {
            SetKey(top.key, text);
        }
    }

    // Whether the key of the element being read already has its (first non-empty) text.
    bool KeySet(Key key) const {
        switch (key) {
            case Key::Foldername:
                return !folders_.back().name.empty();
            case Key::Invisible:
                return folders_.back().invisible;
            case Key::Filename:
                return raw_.back().nameSet;
            case Key::TimeLow:
                return raw_.back().lowSet;
            case Key::TimeHigh:
                return raw_.back().highSet;
            case Key::Write:
                return raw_.back().writeSet;
            case Key::None:
                break;
        }
        return true;
    }
    void SetKey(Key key, const std::string& text) {
        ScanFile* file = key >= Key::Filename ? &files_.back() : nullptr;
        switch (key) {
            case Key::Foldername:
                folders_.back().name = text;
                break;
            case Key::Invisible:
                folders_.back().invisible = true;
                break;
            case Key::Filename:
                // Decoded text holds no NUL: a reference to the character 0 ends it.
                raw_.back().nameSet = true;
                file->nameOffset = static_cast<std::uint32_t>(text_.size());
                text_.append(text);
                text_ += '\0';
                break;
            case Key::TimeLow:
                raw_.back().lowSet = true;
                file->time |= ScanResultIndex::ParseHalf(text);
                break;
            case Key::TimeHigh:
                raw_.back().highSet = true;
                file->time |= static_cast<std::uint64_t>(ScanResultIndex::ParseHalf(text)) << 32;
                break;
            case Key::Write:
                raw_.back().writeSet = true;
                file->write = IsTrue(text);
                break;
            case Key::None:
                break;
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
        Open e{std::string(name)};
        const Role parent = stack_.empty() ? Role::Ignored : stack_.back().role;
        if (stack_.empty()) {
            if (name == "Scanresult" && !rootTaken_) {
                rootTaken_ = true;
                e.role = Role::Root;
            }
        } else if (parent == Role::Root) {
            if (auto n = Numbered(name, "Folder")) {
                RawFolder f;
                f.number = *n;
                f.firstFile = raw_.size();
                folders_.push_back(std::move(f));
                e.role = Role::Folder;
            }
        } else if (parent == Role::Folder) {
            if (name == "Foldername" || name == "Invisible") {
                e.role = Role::FolderKey;
                e.key = name == "Foldername" ? Key::Foldername : Key::Invisible;
            } else if (auto n = Numbered(name, "File")) {
                files_.push_back(ScanFile{});
                raw_.push_back(RawFile{*n});
                ++folders_.back().fileCount;
                e.role = Role::File;
            }
        } else if (parent == Role::File) {
            e.role = Role::FileKey;
            if (name == "Filename") {
                e.key = Key::Filename;
            } else if (name == "TimeLow") {
                e.key = Key::TimeLow;
            } else if (name == "TimeHigh") {
                e.key = Key::TimeHigh;
            } else if (name == "Write") {
                e.key = Key::Write;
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
        if (stack_.back().role == Role::File) {
            EndFile();
        }
        stack_.pop_back();
        return true;
    }

    // A complete file element that is not wanted gives back its room at once. Its folder's name
    // must be known by then (it is where both sides' writers put it: first).
    void EndFile() {
        RawFile& raw = raw_.back();
        const std::string& folder = folders_.back().name;
        if (wanted_ == nullptr || !raw.nameSet || !raw.lowSet || !raw.highSet || folder.empty()) {
            return;
        }
        const ScanFile& file = files_.back();
        if ((*wanted_)(folder, std::string_view(text_.c_str() + file.nameOffset))) {
            return;
        }
        text_.resize(file.nameOffset);
        files_.pop_back();
        raw.dropped = true;
    }

    Input& in_;
    std::string& text_;
    std::vector<ScanFile>& files_;
    std::vector<RawFolder>& folders_;
    std::vector<RawFile>& raw_;
    std::string_view s_;
    std::size_t p_ = 0;
    std::vector<Open> stack_;
    bool rootTaken_ = false;
    bool onlyDeclarations_ = true;
    const ScanResultReader::Wanted* wanted_;
};

// Positions of the first element of each number, in number order (a stable sort keeps
// document order among equal numbers).
template <class NumberOf>
std::vector<std::size_t> FirstOfEachNumber(std::size_t first, std::size_t count, NumberOf number) {
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) {
        order[i] = first + i;
    }
    bool sorted = true;
    for (std::size_t i = 1; i < count && sorted; ++i) {
        sorted = number(order[i - 1]) < number(order[i]);
    }
    if (!sorted) {
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return number(a) < number(b); });
        order.erase(
            std::unique(order.begin(), order.end(),
                        [&](std::size_t a, std::size_t b) { return number(a) == number(b); }),
            order.end());
    }
    return order;
}

}  // namespace

template <class Source>
bool ScanResultReader::Read(Source& in, ScanResultIndex& out, const Wanted* wanted) {
    std::vector<RawFolder> folders;
    std::vector<RawFile> raw;
    if (!Parser(in, out.text_, out.files_, folders, raw, wanted).Run()) {
        out.Clear();
        return false;
    }
    // Where file elements were dropped, the raw ones no longer stand beside the files read.
    std::vector<std::uint32_t> fileOf;
    if (wanted != nullptr) {
        fileOf.resize(raw.size());
        std::uint32_t kept = 0;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            fileOf[i] = kept;
            kept += raw[i].dropped ? 0 : 1;
        }
    }
    const auto fileAt = [&](std::size_t at) {
        return wanted != nullptr ? fileOf[at] : static_cast<std::uint32_t>(at);
    };
    // Folder elements numbered 1, 2, ... without gaps up to the first empty Foldername; in each,
    // file elements likewise up to the first empty Filename. Files of the elements not taken
    // are dropped; the rest keep their order.
    std::vector<ScanFile> read;
    read.swap(out.files_);
    std::vector<ScanFolder> taken;
    std::vector<std::uint32_t> chosen;  // positions in read, in the order of the result
    chosen.reserve(read.size());
    const std::vector<std::size_t> folderOrder =
        FirstOfEachNumber(0, folders.size(), [&](std::size_t i) { return folders[i].number; });
    std::uint32_t expected = 1;
    for (std::size_t fi : folderOrder) {
        RawFolder& rf = folders[fi];
        if (rf.number != expected++ || rf.name.empty()) {
            break;
        }
        ScanFolder folder;
        folder.name = std::move(rf.name);
        folder.invisible = rf.invisible;
        folder.firstFile = chosen.size();
        const std::vector<std::size_t> fileOrder = FirstOfEachNumber(
            rf.firstFile, rf.fileCount, [&](std::size_t i) { return raw[i].number; });
        std::uint32_t expectedFile = 1;
        for (std::size_t at : fileOrder) {
            if (raw[at].number != expectedFile++ || !raw[at].nameSet) {
                break;
            }
            if (raw[at].dropped) {
                continue;
            }
            ScanFile& file = read[fileAt(at)];
            file.complete = raw[at].lowSet && raw[at].highSet;
            file.write = raw[at].writeSet && file.write;
            chosen.push_back(fileAt(at));
        }
        folder.fileCount = chosen.size() - folder.firstFile;
        taken.push_back(std::move(folder));
    }
    std::vector<RawFile>().swap(raw);
    std::vector<std::uint32_t>().swap(fileOf);
    // Usually every file element is taken in document order: then they stay where they are.
    bool inPlace = true;
    for (std::size_t i = 0; i < chosen.size() && inPlace; ++i) {
        inPlace = i == 0 || chosen[i - 1] < chosen[i];
    }
    if (inPlace) {
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            read[i] = read[chosen[i]];
        }
        read.resize(chosen.size());
        out.files_.swap(read);
    } else {
        out.files_.reserve(chosen.size());
        for (std::size_t at : chosen) {
            out.files_.push_back(read[at]);
        }
    }
    out.folders_ = std::move(taken);
    return true;
}

bool ScanResultReader::ReadFile(const std::string& path, ScanResultIndex& out,
                                const Wanted* wanted) {
    out.Clear();
    platform::File file;
    platform::File::Mode mode;
    mode.access = platform::File::Access::Read;
    if (file.Open(path, mode) != platform::FileError::None) {
        return false;
    }
    Input in(file);
    return Read(in, out, wanted);
}

bool ScanResultReader::ReadText(std::string_view text, ScanResultIndex& out) {
    out.Clear();
    Input in(text);
    return Read(in, out, nullptr);
}

}  // namespace quillbox::client
