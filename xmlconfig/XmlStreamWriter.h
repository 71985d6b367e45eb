// Writes an XML file element by element, for documents too big to build in memory first (scan
// results). The bytes are exactly what XmlConfigDocument::Save prints for the same tree made by
// Create, AppendElement and SetOrAddText. The file replaces its target only on Commit. A piece of
// a document can also be written into memory apart (OpenPiece) and put into one later (Raw), so
// that a piece that did not change is copied rather than written again. One thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xmlconfig/AtomicFile.h"

namespace quillbox {

class XmlStreamWriter {
  public:
    // Permission bits of the written file (e.g. 0600); 0: what the system gives a new file.
    void SetFileMode(unsigned mode) { fileMode_ = mode; }

    // Starts the file with the UTF-8 declaration. False when it cannot be created.
    bool Open(std::string_view path);
    // Writes into memory instead, as if depth elements were open around what comes; TakePiece
    // hands the bytes over.
    void OpenPiece(std::size_t depth);
    std::string TakePiece();
    // An element that will hold elements (or none: then it is printed self-closing).
    void StartElement(std::string_view name);
    void EndElement();
    // An element holding only text; text that is not valid UTF-8 is taken as Latin-1.
    void TextElement(std::string_view name, std::string_view text);
    // Bytes put in as they are, as content of the element opened last: a piece written apart at
    // the same depth, or one copied from an earlier file.
    void Raw(std::string_view bytes);
    // The same for length bytes of source from offset (whole elements of an earlier file).
    void CopyRaw(const platform::File& source, std::uint64_t offset, std::uint64_t length);
    // The bytes written since Open.
    std::uint64_t Written() const { return flushed_ + buffer_.size(); }
    // Ends the elements still open and puts the file in place. False when anything failed,
    // including misuse (an empty name, more ends than starts); the target is then untouched.
    bool Commit();

    bool Failed() const { return failed_; }

  private:
    void SealStart();
    void NewLine();
    void Put(std::string_view bytes);
    void Flush();

    AtomicFile file_;
    unsigned fileMode_ = 0;
    std::string buffer_;
    std::vector<std::string> open_;
    std::uint64_t flushed_ = 0;
    bool justOpened_ = false;
    bool failed_ = false;
    bool piece_ = false;
};

}  // namespace quillbox
