#include "xmlconfig/XmlConfigDocument.h"

#include <tinyxml2.h>

#include <algorithm>
#include <limits>

#include "common/text/Text.h"
#include "platform/FileSystem.h"
#include "xmlconfig/AtomicFile.h"
#include "xmlconfig/XmlChildIndex.h"
#include "xmlconfig/XmlLineEnds.h"

namespace quillbox {

namespace {

constexpr std::string_view kDeclaration = "<?xml version='1.0' encoding='UTF-8' ?>";
constexpr std::string_view kDeclarationValue = "xml version='1.0' encoding='UTF-8' ";
// Appended behind the text while parsing, so that what tinyxml2 would drop silently shows.
constexpr std::string_view kEndName = "qb.end";

// tinyxml2 drops a '&' that starts no reference it knows once an earlier reference or line end
// of the same text has shortened it (a byte from before takes its place). Writing such an '&'
// as "&amp;" beforehand gives the text tinyxml2 means to keep: the '&' itself. Only text and
// attribute values hold references; comments, CDATA, declarations and "<!...>" stay as they are.
std::string EscapeBareAmpersands(std::string_view in) {
    static constexpr std::string_view kKnown[] = {"quot;", "amp;", "apos;", "lt;", "gt;"};
    const auto bare = [&](std::size_t at) {
        const std::string_view rest = in.substr(at + 1);
        if (rest.starts_with('#')) {
            return false;
        }
        return std::none_of(std::begin(kKnown), std::end(kKnown),
                            [&](std::string_view k) { return rest.starts_with(k); });
    };
    std::string out;
    out.reserve(in.size());
    std::size_t at = 0;
    const auto copyThrough = [&](std::size_t opener, std::string_view end) {
        const std::size_t found = in.find(end, at + opener);
        const std::size_t stop = found == std::string_view::npos ? in.size() : found + end.size();
        out.append(in.substr(at, stop - at));
        at = stop;
    };
    while (at < in.size()) {
        const std::string_view rest = in.substr(at);
        if (rest.starts_with("<!--")) {
            copyThrough(4, "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            copyThrough(9, "]]>");
        } else if (rest.starts_with("<?")) {
            copyThrough(2, "?>");
        } else if (rest.starts_with("<!")) {
            copyThrough(2, ">");
        } else if (rest.starts_with('<')) {
            // A tag: references only inside quoted values.
            char quote = 0;
            for (out += in [at++]; at < in.size(); ++at) {
                const char c = in[at];
                if (quote == 0 && c == '>') {
                    break;
                }
                if (quote == 0 && (c == '\'' || c == '"')) {
                    quote = c;
                } else if (c == quote) {
                    quote = 0;
                } else if (quote != 0 && c == '&' && bare(at)) {
                    out += "&amp;";
                    continue;
                }
                out += c;
            }
        } else {
            const std::size_t end = std::min(in.find('<', at), in.size());
            while (at < end) {
                const std::size_t amp = std::min(in.find('&', at), end);
                out.append(in.substr(at, amp - at));
                at = amp;
                if (at < end) {
                    out += bare(at) ? "&amp;" : "&";
                    ++at;
                }
            }
        }
    }
    return out;
}

std::string_view TextOf(const tinyxml2::XMLElement* e) {
    const char* text = e == nullptr ? nullptr : e->GetText();
    return text == nullptr ? std::string_view{} : std::string_view(text);
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualsUpper(std::string_view text, std::string_view upper) {
    if (text.size() != upper.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (AsciiUpper(text[i]) != upper[i]) {
            return false;
        }
    }
    return true;
}

// Texts that are not valid UTF-8 come from 8-bit writers: take them as Latin-1 once, here, so
// that reads and later saves both see proper UTF-8.
void NormaliseTexts(tinyxml2::XMLDocument& doc) {
    tinyxml2::XMLNode* node = doc.FirstChild();
    while (node != nullptr) {
        if (tinyxml2::XMLText* text = node->ToText()) {
            std::string_view value = text->Value();
            if (!IsValidUtf8(value)) {
                text->SetValue(Utf8OrLatin1(value).c_str());
            }
        }
        if (node->FirstChild() != nullptr) {
            node = node->FirstChild();
            continue;
        }
        while (node != nullptr && node->NextSibling() == nullptr) {
            node = node->Parent();
            if (node == &doc) {
                node = nullptr;
            }
        }
        if (node != nullptr) {
            node = node->NextSibling();
        }
    }
}

// The tree is written as UTF-8; a declaration naming another encoding would misstate it.
void KeepDeclarationUtf8(tinyxml2::XMLDocument& doc) {
    for (tinyxml2::XMLNode* node = doc.FirstChild(); node != nullptr; node = node->NextSibling()) {
        tinyxml2::XMLDeclaration* decl = node->ToDeclaration();
        if (decl == nullptr) {
            continue;
        }
        std::string_view value = decl->Value();
        std::size_t at = value.find("encoding");
        if (at == std::string_view::npos) {
            continue;
        }
        std::size_t open = value.find_first_of("'\"", at);
        if (open == std::string_view::npos) {
            continue;
        }
        std::size_t close = value.find(value[open], open + 1);
        std::string_view name = value.substr(
            open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        if (!EqualsUpper(name, "UTF-8") && !EqualsUpper(name, "UTF8")) {
            decl->SetValue(std::string(kDeclarationValue).c_str());
        }
    }
}

// Where a document that tinyxml2 took ends too early or too late goes wrong: text behind the
// root element, or a closing tag outside every element (where tinyxml2 stops without an error;
// the line is then the first one after the last root element's closing tag).
XmlConfigDocument::LoadError ErrorAfterTheRoot(const std::string& text,
                                               const tinyxml2::XMLDocument& doc,
                                               const tinyxml2::XMLElement* end,
                                               const tinyxml2::XMLNode* before) {
    constexpr const char* kFollows = "something follows the end of the root element";
    const bool markerKept = end != nullptr && end == doc.LastChild() && end->Name() == kEndName;
    if (markerKept) {
        if (before == nullptr) {
            return {1, "the file holds no element"};
        }
        return {before->GetLineNum(), kFollows};
    }
    const tinyxml2::XMLElement* last = doc.LastChildElement();
    if (last == nullptr) {
        return {1, "the file holds no element"};
    }
    const std::string close = std::string("</") + last->Name();
    std::size_t at = text.rfind(close);
    at = at == std::string::npos ? 0 : text.find('>', at);
    at = at == std::string::npos ? text.size() : at + 1;
    at = std::min(text.find_first_not_of(" \t\r\n", at), text.size());
    return {
        static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1,
        kFollows};
}

}  // namespace

XmlConfigDocument::XmlConfigDocument() : index_(std::make_unique<XmlChildIndex>()) {}
XmlConfigDocument::~XmlConfigDocument() = default;
XmlConfigDocument::XmlConfigDocument(XmlConfigDocument&& other) noexcept = default;
XmlConfigDocument& XmlConfigDocument::operator=(XmlConfigDocument&& other) noexcept = default;

void XmlConfigDocument::Reset() {
    if (!doc_) {
        doc_ = std::make_unique<tinyxml2::XMLDocument>();
    } else {
        doc_->Clear();
    }
    if (!index_) {
        index_ = std::make_unique<XmlChildIndex>();
    }
    index_->Clear();
    loaded_ = false;
    loadError_ = {};
}

bool XmlConfigDocument::ParseBytes(const std::string& bytes) {
    // tinyxml2 ends a document at a closing tag outside any element and reports success, so
    // what follows would be dropped silently (and the saved file no longer load). An element
    // on a line of its own behind the text must therefore be the last node parsed; right before
    // it there must be a node that is not plain text (nothing: an empty document; text:
    // trailing text), as tinyxml2 refuses both on its own. The text ends at a NUL as it does for
    // tinyxml2.
    // Line ends first, as XML has them: tinyxml2 alone would take an LF followed by a CR for
    // one line end.
    std::string text =
        EscapeBareAmpersands(XmlLineEnds(std::string_view(bytes).substr(0, bytes.find('\0'))));
    const int endLine = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 2;
    text += "\n<";
    text += kEndName;
    text += "/>";
    loaded_ = doc_->Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS;
    if (!loaded_) {
        loadError_ = {doc_->ErrorLineNum(), doc_->ErrorStr() ? doc_->ErrorStr() : "not XML"};
        // tinyxml2 names its own line numbers in the text; the line is given apart.
        const std::string& t = loadError_.text;
        if (const std::size_t at = t.find("Error="); at != std::string::npos) {
            const std::size_t end = t.find(' ', at);
            std::string name = t.substr(at + 6, end == std::string::npos ? end : end - at - 6);
            loadError_.text =
                name == "XML_ERROR_MISMATCHED_ELEMENT"
                    ? "the element that starts here is closed by a tag of another name"
                : name == "XML_ERROR_PARSING_ELEMENT"   ? "an element cannot be read"
                : name == "XML_ERROR_EMPTY_DOCUMENT"    ? "the file holds no element"
                : name == "XML_ERROR_PARSING_TEXT"      ? "text cannot be read"
                : name == "XML_ERROR_PARSING_ATTRIBUTE" ? "an attribute cannot be read"
                                                        : "not well-formed XML (" + name + ")";
        }
        if (loadError_.line >= endLine ||
            loadError_.text.find("(XML_ERROR_PARSING)") != std::string::npos) {
            loadError_.text = "an element that starts here is not closed";
            loadError_.line = std::min(loadError_.line, endLine - 1);
        }
    }
    if (loaded_) {
        tinyxml2::XMLElement* end = doc_->LastChildElement();
        const tinyxml2::XMLNode* before = end == nullptr ? nullptr : end->PreviousSibling();
        loaded_ = end != nullptr && end == doc_->LastChild() && end->Name() == kEndName &&
                  end->GetLineNum() == endLine && before != nullptr &&
                  (before->ToText() == nullptr || before->ToText()->CData());
        if (!loaded_) {
            loadError_ = ErrorAfterTheRoot(text, *doc_, end, before);
        }
        if (end != nullptr && end == doc_->LastChild()) {
            doc_->DeleteNode(end);
        }
    }
    if (loaded_) {
        NormaliseTexts(*doc_);
        KeepDeclarationUtf8(*doc_);
    }
    return loaded_;
}

bool XmlConfigDocument::Load(std::string_view path) {
    Reset();
    path_ = std::string(path);
    std::string bytes;
    if (!platform::fs::ReadWholeFile(path_, bytes)) {
        loadError_ = {
            0, platform::fs::Exists(path_) ? "the file cannot be read" : "the file does not exist"};
        return false;
    }
    return ParseBytes(bytes);
}

bool XmlConfigDocument::WriteFile(const std::string& path, std::string_view bytes) const {
    AtomicFile file;
    return file.Open(path, fileMode_) && file.Write(bytes) && file.Commit();
}

bool XmlConfigDocument::Save() {
    if (!doc_ || !loaded_) {
        return false;
    }
    tinyxml2::XMLPrinter printer(nullptr, false);
    doc_->Print(&printer);
    const int size = printer.CStrSize();  // counts the terminating NUL
    return WriteFile(path_, std::string_view(printer.CStr(), size > 0 ? size - 1 : 0));
}

bool XmlConfigDocument::Create(std::string_view path, std::string_view root) {
    loaded_ = false;
    const std::string file(path);
    // A failed write must not fall through to loading the old file that is still there.
    if (root.empty() || !WriteFile(file, kDeclaration)) {
        Reset();
        path_ = file;
        return false;
    }
    doc_.reset();
    if (!Load(file)) {
        return false;
    }
    tinyxml2::XMLElement* element = doc_->NewElement(std::string(root).c_str());
    loaded_ = doc_->InsertEndChild(element) != nullptr;
    return loaded_;
}

tinyxml2::XMLElement* XmlConfigDocument::FindChild(tinyxml2::XMLElement* parent,
                                                   std::string_view name) const {
    return parent == nullptr ? nullptr : index_->FirstChild(parent, name);
}

tinyxml2::XMLElement* XmlConfigDocument::FindContainer(const XmlPath& path) const {
    if (!doc_ || !loaded_ || path.Depth() < 1 || path.Depth() > XmlPath::kMaxDepth ||
        path[0].empty()) {
        return nullptr;
    }
    tinyxml2::XMLElement* element = doc_->FirstChildElement();
    while (element != nullptr && path[0] != element->Name()) {
        element = element->NextSiblingElement();
    }
    for (int i = 1; i < path.Depth() && element != nullptr; ++i) {
        element = FindChild(element, path[i]);
    }
    return element;
}

tinyxml2::XMLElement* XmlConfigDocument::FindValueElement(tinyxml2::XMLElement* container,
                                                          std::string_view key) const {
    tinyxml2::XMLElement* element = FindChild(container, key);
    while (element != nullptr && TextOf(element).empty()) {
        element = element->NextSiblingElement();
        while (element != nullptr && key != element->Name()) {
            element = element->NextSiblingElement();
        }
    }
    return element;
}

void XmlConfigDocument::NoteAppended(tinyxml2::XMLElement* parent, tinyxml2::XMLElement* child) {
    index_->NoteAppended(parent, child);
}

bool XmlConfigDocument::HasRoot(std::string_view root) const {
    return FindContainer({root}) != nullptr;
}

std::vector<XmlConfigDocument::ElementInfo> XmlConfigDocument::ChildElements(
    const XmlPath& container) const {
    std::vector<ElementInfo> out;
    if (!doc_ || !loaded_) {
        return out;
    }
    const tinyxml2::XMLNode* parent = container.Depth() == 0
                                          ? static_cast<const tinyxml2::XMLNode*>(doc_.get())
                                          : FindContainer(container);
    for (const tinyxml2::XMLElement* e = parent == nullptr ? nullptr : parent->FirstChildElement();
         e != nullptr; e = e->NextSiblingElement()) {
        out.push_back({e->Name(), e->GetLineNum(), std::string(TextOf(e))});
    }
    return out;
}

bool XmlConfigDocument::HasElement(const XmlPath& container, std::string_view name) const {
    return FindChild(FindContainer(container), name) != nullptr;
}

std::string XmlConfigDocument::GetText(const XmlPath& container, std::string_view key) const {
    return std::string(TextOf(FindValueElement(FindContainer(container), key)));
}

bool XmlConfigDocument::GetBool(const XmlPath& container, std::string_view key, bool def) const {
    const std::string text = GetText(container, key);
    if (text.empty()) {
        return def;
    }
    return EqualsUpper(text, "TRUE") || EqualsUpper(text, "YES") || text == "1";
}

std::int32_t XmlConfigDocument::GetInt(const XmlPath& container, std::string_view key,
                                       std::int32_t def) const {
    const std::string text = GetText(container, key);
    return text.empty() ? def : LeadingNumber(text);
}

int XmlConfigDocument::GetChoice(const XmlPath& container, std::string_view key,
                                 std::span<const std::string_view> words, int def) const {
    const std::string text = GetText(container, key);
    if (text.empty()) {
        return def;
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == text) {
            return static_cast<int>(i);
        }
    }
    return def;
}

int XmlConfigDocument::GetChoice(const XmlPath& container, std::string_view key,
                                 std::initializer_list<std::string_view> words, int def) const {
    return GetChoice(container, key, std::span<const std::string_view>(words.begin(), words.size()),
                     def);
}

bool XmlConfigDocument::SetText(const XmlPath& container, std::string_view key,
                                std::string_view value) {
    tinyxml2::XMLElement* element = FindChild(FindContainer(container), key);
    if (element == nullptr) {
        return false;
    }
    element->SetText(Utf8OrLatin1(value).c_str());
    return true;
}

bool XmlConfigDocument::SetOrAddText(const XmlPath& container, std::string_view key,
                                     std::string_view value) {
    tinyxml2::XMLElement* parent = FindContainer(container);
    if (parent == nullptr || key.empty()) {
        return false;
    }
    if (FindValueElement(parent, key) != nullptr) {
        return SetText(container, key, value);
    }
    tinyxml2::XMLElement* element = doc_->NewElement(std::string(key).c_str());
    if (parent->InsertEndChild(element) == nullptr) {
        return false;
    }
    element->SetText(Utf8OrLatin1(value).c_str());
    NoteAppended(parent, element);
    return true;
}

bool XmlConfigDocument::SetBool(const XmlPath& container, std::string_view key, bool value) {
    return SetOrAddText(container, key, value ? "true" : "false");
}

bool XmlConfigDocument::AppendElement(const XmlPath& container, std::string_view name) {
    tinyxml2::XMLElement* parent = FindContainer(container);
    if (parent == nullptr || name.empty() || FindChild(parent, name) != nullptr) {
        return false;
    }
    tinyxml2::XMLElement* element = doc_->NewElement(std::string(name).c_str());
    if (parent->InsertEndChild(element) == nullptr) {
        return false;
    }
    NoteAppended(parent, element);
    return true;
}

bool XmlConfigDocument::RemoveElement(std::string_view root, std::string_view name) {
    tinyxml2::XMLElement* element = FindChild(FindContainer({root}), name);
    if (element == nullptr) {
        return false;
    }
    // Everything below the element goes too, so no indexed pointer can be trusted any more.
    index_->Clear();
    doc_->DeleteNode(element);
    return true;
}

bool XmlConfigDocument::RemoveChildElement(const XmlPath& container, std::string_view name) {
    tinyxml2::XMLElement* element = FindChild(FindContainer(container), name);
    if (element == nullptr) {
        return false;
    }
    index_->Clear();
    doc_->DeleteNode(element);
    return true;
}

bool XmlConfigDocument::RenameElement(const XmlPath& container, std::string_view from,
                                      std::string_view to) {
    tinyxml2::XMLElement* parent = FindContainer(container);
    tinyxml2::XMLElement* element = FindChild(parent, from);
    if (element == nullptr || to.empty() || FindChild(parent, to) != nullptr) {
        return false;
    }
    // The index knows the element by its old name.
    index_->Clear();
    element->SetName(std::string(to).c_str());
    return true;
}

bool XmlConfigDocument::SpliceSection(std::string_view target, std::string_view source,
                                      std::string_view marker, std::string_view anchor,
                                      std::string_view end, std::string_view anchor2,
                                      std::string_view anchor3, std::string_view anchor4,
                                      std::string_view anchor5) {
    constexpr auto npos = std::string::npos;
    const std::string targetPath(target);
    std::string targetText;
    std::string sourceText;
    if (!platform::fs::ReadWholeFile(targetPath, targetText) ||
        !platform::fs::ReadWholeFile(std::string(source), sourceText) || targetText.empty() ||
        sourceText.empty()) {
        return false;
    }
    // A find at the very first character counts as not found, as it always has.
    const std::size_t markerAt = marker.empty() ? npos : targetText.find(marker);
    if (markerAt == npos || markerAt == 0) {
        return false;
    }
    std::size_t at = anchor.empty() ? npos : sourceText.find(anchor);
    if (at == npos || at == 0) {
        return false;
    }
    for (std::string_view further : {anchor2, anchor3, anchor4, anchor5}) {
        if (further.empty()) {
            continue;
        }
        at = sourceText.find(further, at);
        if (at == npos || at == 0) {
            return false;
        }
    }
    const std::size_t endAt = end.empty() ? npos : sourceText.find(end, at);
    if (endAt == npos) {
        return false;
    }
    const std::size_t insertAt = markerAt + marker.size();
    std::string spliced = targetText.substr(0, insertAt);
    spliced.append(sourceText, at, endAt + end.size() - at);
    spliced.append(targetText, insertAt, npos);
    spliced += "\r\n";

    // Parse before anything is written: a section that breaks the document must not replace
    // the good file, and this document keeps what it had.
    XmlConfigDocument candidate;
    candidate.fileMode_ = fileMode_;
    candidate.Reset();
    candidate.path_ = targetPath;
    if (!candidate.ParseBytes(spliced)) {
        return false;
    }
    if (!candidate.Save()) {
        return false;
    }
    *this = std::move(candidate);
    return true;
}

}  // namespace quillbox
