#include "server/scan/ResultFromPrevious.h"

#include <string_view>
#include <unordered_map>

#include "server/scan/ResultFileReader.h"
#include "server/scan/ScanListing.h"
#include "server/scan/ScanResultWriter.h"

namespace quillbox::server {

namespace {

// Where each element of the file before lies.
struct OldElement {
    std::uint64_t offset = 0;  // of its start tag
    std::size_t number = 0;
    std::uint32_t bodyLength = 0;
};

// The body of an old element, its tags checked against the file.
bool ReadBody(ResultFileReader& file, const OldElement& element, std::string& body) {
    const std::string start = ScanResultWriter::StartTag(element.number);
    const std::string end = ScanResultWriter::EndTag(element.number);
    if (!file.Read(element.offset, start.size() + element.bodyLength + end.size(), body)) {
        return false;
    }
    if (!std::string_view(body).starts_with(start) || !std::string_view(body).ends_with(end)) {
        return false;
    }
    body.resize(body.size() - end.size());
    body.erase(0, start.size());
    return true;
}

// One element of the new file: copied from the old file (old set), or rendered.
struct Piece {
    const OldElement* old = nullptr;
    std::string rendered;
};

}  // namespace

PreviousFolders::PreviousFolders(const WrittenResults* before, const ScanListing& listing,
                                 const std::vector<std::string>& users,
                                 const std::vector<std::uint64_t>& digests)
    : previous_(listing.FolderCount(), kNone), same_(listing.FolderCount(), false) {
    if (before == nullptr || before->users != users) {
        return;  // users' indices would not match
    }
    before_ = before;
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(before->folders.size());
    for (std::size_t j = 0; j < before->folders.size(); ++j) {
        index.emplace(before->folders[j], j);
    }
    for (std::size_t f = 0; f < listing.FolderCount(); ++f) {
        const auto found = index.find(listing.FolderAt(f).name);
        if (found != index.end()) {
            previous_[f] = found->second;
            same_[f] = before->digests[found->second] == digests[f];
        }
    }
}

FromPrevious ResultFromPrevious(const PreviousFolders& folders, const ScanListing& listing,
                                std::size_t user, protocol::NameRule names, std::uint64_t totalSize,
                                const std::string& path, const WrittenResult& before,
                                ScanResultWriter& writer, WrittenResult& after) {
    const WrittenResults* written = folders.Before();
    ResultFileReader file;
    if (written == nullptr || before.bodyLengths.size() != written->folders.size() ||
        !file.Open(path, before)) {
        return FromPrevious::Unusable;
    }
    std::vector<OldElement> old(before.bodyLengths.size());
    std::uint64_t offset = before.prefixLength;
    std::size_t shownBefore = 0;
    for (std::size_t j = 0; j < old.size(); ++j) {
        if (before.bodyLengths[j] == ScanResultWriter::kNotShown) {
            continue;
        }
        old[j] = OldElement{offset, ++shownBefore, before.bodyLengths[j]};
        offset += ScanResultWriter::StartTag(shownBefore).size() + before.bodyLengths[j] +
                  ScanResultWriter::EndTag(shownBefore).size();
    }
    if (offset > static_cast<std::uint64_t>(before.length)) {
        return FromPrevious::Unusable;
    }
    const std::uint64_t totalBefore =
        names == protocol::NameRule::OldWire ? written->totals.oldWire : written->totals.all;
    bool changed = totalSize != totalBefore;
    std::size_t kept = 0;                           // old elements still there
    std::size_t lastKept = PreviousFolders::kNone;  // in the old order, or it changed
    std::vector<Piece> pieces;
    std::string oldBody;
    after = WrittenResult{};
    after.bodyLengths.assign(listing.FolderCount(), ScanResultWriter::kNotShown);
    for (std::size_t f = 0; f < listing.FolderCount(); ++f) {
        if (!ScanResultWriter::Shows(listing, f, names)) {
            continue;
        }
        const std::size_t j = folders.Previous(f);
        const bool wasShown =
            j != PreviousFolders::kNone && before.bodyLengths[j] != ScanResultWriter::kNotShown;
        if (wasShown) {
            ++kept;
            changed = changed || (lastKept != PreviousFolders::kNone && j < lastKept);
            lastKept = j;
            if (folders.Same(f)) {
                pieces.push_back(Piece{&old[j], {}});
                after.bodyLengths[f] = before.bodyLengths[j];
                continue;
            }
        }
        std::string body = writer.Body(listing, f, user, names);
        after.bodyLengths[f] = static_cast<std::uint32_t>(body.size());
        if (wasShown) {
            if (!ReadBody(file, old[j], oldBody)) {
                return FromPrevious::Unusable;
            }
            if (oldBody == body) {
                pieces.push_back(Piece{&old[j], {}});
                continue;
            }
        }
        changed = true;
        pieces.push_back(Piece{nullptr, std::move(body)});
    }
    if (!changed && kept == shownBefore) {
        after.known = true;
        after.id = before.id;
        after.length = before.length;
        after.lastWrite = before.lastWrite;
        after.prefixLength = before.prefixLength;
        return FromPrevious::Unchanged;
    }
    if (!writer.Open(path)) {
        return FromPrevious::Failed;
    }
    // Copied in the kernel: whole runs of elements that keep their numbers, else the bodies.
    for (std::size_t k = 0; k < pieces.size();) {
        const OldElement* first = pieces[k].old;
        if (first == nullptr) {
            writer.Element(pieces[k++].rendered);
            continue;
        }
        if (first->number != k + 1) {
            writer.CopiedBody(file.File(),
                              first->offset + ScanResultWriter::StartTag(first->number).size(),
                              first->bodyLength);
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < pieces.size() && pieces[end].old != nullptr &&
               pieces[end].old->number == end + 1) {
            ++end;
        }
        const OldElement& last = *pieces[end - 1].old;
        const std::uint64_t stop = last.offset + ScanResultWriter::StartTag(last.number).size() +
                                   last.bodyLength + ScanResultWriter::EndTag(last.number).size();
        writer.CopiedElements(file.File(), first->offset, stop - first->offset, end - k);
        k = end;
    }
    if (!writer.Close(totalSize)) {
        return FromPrevious::Failed;
    }
    after.known = writer.TagsAsExpected();
    after.prefixLength = writer.PrefixLength();
    return FromPrevious::Written;
}

}  // namespace quillbox::server
