// One XML file held in memory: values are element texts found by a short path of element names.
// Not thread-safe, reads included (lookups fill an internal index): one thread at a time.
// Texts come back as UTF-8 copies; the document owns its tree.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xmlconfig/XmlPath.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace quillbox {

class XmlChildIndex;

// A value is found by the path of its container (XmlPath: the root's name and up to four
// further names) and its key: GetText({"Configuration", "General"}, "GlobalKey"). Names compare
// exactly; the first element of a name is taken and a later one of the same name is never tried
// (except for the key, where the first one with non-empty text wins).
class XmlConfigDocument {
  public:
    XmlConfigDocument();
    ~XmlConfigDocument();
    XmlConfigDocument(XmlConfigDocument&& other) noexcept;
    XmlConfigDocument& operator=(XmlConfigDocument&& other) noexcept;
    XmlConfigDocument(const XmlConfigDocument&) = delete;
    XmlConfigDocument& operator=(const XmlConfigDocument&) = delete;

    // Permission bits for files this document writes (Create, Save, SpliceSection), e.g. 0600
    // for files holding keys or hashes. 0 (the default): what the system gives a new file.
    void SetFileMode(unsigned mode) { fileMode_ = mode; }
    unsigned FileMode() const { return fileMode_; }

    // Reads and parses the file; false when it is missing, unreadable or not well-formed XML.
    bool Load(std::string_view path);
    // Writes the document, indented, to the path of the last Load/Create. The file is written
    // under a temporary name in the same folder and renamed over the target, so a failure
    // leaves the previous file as it was. False when not loaded or anything failed.
    bool Save();
    // Replaces the file by one holding only the UTF-8 declaration, loads it and adds the root
    // element in memory (on disk after Save).
    bool Create(std::string_view path, std::string_view root);

    bool IsLoaded() const { return loaded_; }
    // Why the last Load or Create failed, for people: the line (0 when the file could not be
    // read at all) and a short text. Empty after a success.
    struct LoadError {
        int line = 0;
        std::string text;
    };
    const LoadError& LastLoadError() const { return loadError_; }

    // The child elements of a container (the empty path: the top-level elements of the
    // document), in order, with the line each starts on and its own text.
    struct ElementInfo {
        std::string name;
        int line = 0;
        std::string text;
    };
    std::vector<ElementInfo> ChildElements(const XmlPath& container) const;
    // The loaded document has a top-level element of this name.
    bool HasRoot(std::string_view root) const;
    const std::string& Path() const { return path_; }

    // The container has a child element called name ({root}: the root has one).
    bool HasElement(const XmlPath& container, std::string_view name) const;
    // Text of the key element, empty when not found or not loaded.
    std::string GetText(const XmlPath& container, std::string_view key) const;
    // Empty text: def. Otherwise true for "TRUE" or "YES" in any case, or "1"; else false.
    bool GetBool(const XmlPath& container, std::string_view key, bool def) const;
    // Empty text: def. Otherwise the leading decimal number (blanks and a sign allowed before
    // it; 0 without digits), clamped to the 32-bit range.
    std::int32_t GetInt(const XmlPath& container, std::string_view key, std::int32_t def) const;
    // Empty text: def. Otherwise the index of the first word equal to the text, or def.
    int GetChoice(const XmlPath& container, std::string_view key,
                  std::span<const std::string_view> words, int def) const;
    int GetChoice(const XmlPath& container, std::string_view key,
                  std::initializer_list<std::string_view> words, int def) const;

    // Sets the text of the first key element in the container; false (nothing changed) when
    // the container or the key element is missing.
    bool SetText(const XmlPath& container, std::string_view key, std::string_view value);
    // When the key reads as empty, appends a new key element with the value at the end of the
    // container (so an existing empty key element gets a second one); otherwise as SetText.
    bool SetOrAddText(const XmlPath& container, std::string_view key, std::string_view value);
    // SetOrAddText with "true" or "false".
    bool SetBool(const XmlPath& container, std::string_view key, bool value);
    // Appends an empty element called name at the end of the container; false when the
    // container is missing or already has a child element of that name.
    bool AppendElement(const XmlPath& container, std::string_view name);
    // Removes the root's first child element called name with everything below it.
    bool RemoveElement(std::string_view root, std::string_view name);
    // Removes the container's first child element called name with everything below it;
    // false when there is none.
    bool RemoveChildElement(const XmlPath& container, std::string_view name);
    // Renames the container's first child element called from to to, keeping its place and
    // content; false when there is none, or the container already has a child called to.
    bool RenameElement(const XmlPath& container, std::string_view from, std::string_view to);

    // Copies, as text, the section of source that starts at the last anchor found (anchor,
    // then each non-empty further anchor, each searched from the previous find) and ends with
    // end included, into target directly behind the first marker; then loads target into this
    // document and saves it. False, with target untouched, when a file is empty or missing, a
    // text is not found, or the result would not be well-formed XML.
    bool SpliceSection(std::string_view target, std::string_view source, std::string_view marker,
                       std::string_view anchor, std::string_view end, std::string_view anchor2 = {},
                       std::string_view anchor3 = {}, std::string_view anchor4 = {},
                       std::string_view anchor5 = {});

  private:
    tinyxml2::XMLElement* FindContainer(const XmlPath& path) const;
    tinyxml2::XMLElement* FindChild(tinyxml2::XMLElement* parent, std::string_view name) const;
    tinyxml2::XMLElement* FindValueElement(tinyxml2::XMLElement* container,
                                           std::string_view key) const;
    void NoteAppended(tinyxml2::XMLElement* parent, tinyxml2::XMLElement* child);
    bool ParseBytes(const std::string& bytes);
    bool WriteFile(const std::string& path, std::string_view bytes) const;
    void Reset();

    std::unique_ptr<tinyxml2::XMLDocument> doc_;
    std::string path_;
    bool loaded_ = false;
    LoadError loadError_;
    unsigned fileMode_ = 0;
    // Lookups of numbered siblings (Folder1..FolderN) go through this instead of a scan.
    std::unique_ptr<XmlChildIndex> index_;
};

}  // namespace quillbox
