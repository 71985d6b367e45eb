// The client's one-pass scan-result reader on arbitrary bytes, against the document class it
// must agree with: the same refusal, the same folders and files; then the index lookups.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTempDir.h"
#include "client/scan/ScanResultIndex.h"
#include "client/scan/ScanResultReader.h"
#include "xmlconfig/XmlConfigDocument.h"

namespace {

using quillbox::client::ScanFile;
using quillbox::client::ScanFolder;
using quillbox::client::ScanResultIndex;

std::string Describe(const ScanResultIndex& index) {
    std::string out;
    for (const ScanFolder& f : index.Folders()) {
        out += "[" + f.name + (f.invisible ? " invisible" : "") + "]";
        for (std::size_t i = 0; i < f.fileCount; ++i) {
            const ScanFile& x = index.Files().at(f.firstFile + i);
            out += " {" + std::string(index.Name(x)) + " " + std::to_string(x.time) +
                   (x.write ? " w" : "") + (x.complete ? "" : " incomplete") + "}";
        }
        out += "\n";
    }
    return out;
}

// tinyxml2 is lenient with tag syntax: blanks after "<", and a closing tag parsed like a start
// tag ("< /x>", "</x a='1'>", "</x/>" as the empty element "<x/>"). The reader refuses such
// tags; that is the safe side and left alone, so a document it refuses for them is not compared.
bool HasLenientTag(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\n\v\f\r";  // isspace, as tinyxml2 takes it
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (at + 1 >= text.size()) {
            break;
        }
        const char next = text[at + 1];
        if (kBlanks.find(next) != std::string_view::npos) {
            return true;
        }
        if (next != '/') {
            continue;
        }
        const std::size_t end = text.find_first_of("<>", at + 2);
        if (end == std::string_view::npos) {
            continue;
        }
        const std::string_view inside = text.substr(at + 2, end - at - 2);
        const std::size_t blank = inside.find_first_of("/ \t\n\v\f\r");
        if (blank != std::string_view::npos &&
            inside.find_first_not_of(kBlanks, blank) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

[[noreturn]] void Disagree(const char* what, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "reader and document disagree (%s):\n%s\n---\n%s\n", what, a.c_str(),
                 b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const quillbox::fuzz::FuzzTempDir dir("qbfuzz-scan");
    const std::string path = dir.Write("Scanresult.xml", data, size);

    const std::string text(reinterpret_cast<const char*>(data), size);
    ScanResultIndex read;
    const bool readerLoads = quillbox::client::ScanResultReader::ReadText(text, read);

    quillbox::XmlConfigDocument doc;
    const bool domLoads = doc.Load(path);
    if (readerLoads != domLoads && !(domLoads && HasLenientTag(text))) {
        Disagree("loads", readerLoads ? "reader loads" : "reader refuses",
                 domLoads ? "document loads" : "document refuses");
    }
    if (!domLoads || !readerLoads) {
        return 0;
    }
    ScanResultIndex reference;
    reference.Build(doc);
    const std::string mine = Describe(read);
    const std::string theirs = Describe(reference);
    if (mine != theirs) {
        Disagree("content", mine, theirs);
    }

    ScanResultIndex index;
    if (!index.Load(path)) {
        Disagree("index load", "refused", "loads");
    }
    // The file is read in pieces; it must read as the whole text does.
    if (Describe(index) != mine) {
        Disagree("file in pieces", Describe(index), mine);
    }
    for (const ScanFolder& f : index.Folders()) {
        (void)index.FolderBlocked(f.name);
        for (std::size_t i = 0; i < f.fileCount && i < 4; ++i) {
            const ScanFile& x = index.Files().at(f.firstFile + i);
            (void)index.FindTime(f.name, index.Name(x));
            (void)index.Contains(f.name, index.Name(x));
        }
    }
    return 0;
}
