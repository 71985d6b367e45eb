// Writes one user's scan-result file from a ScanListing by streaming, so that no user's result
// is ever held as a whole tree; the bytes are those of the same document saved whole. The file
// replaces its target only on Commit. Rendered for the old wire, it holds only what that wire
// carries, numbered without gaps, exactly as a walk that left the rest out would have written it.
// A result is a prefix, one element per folder shown (its number, then its body, which does not
// depend on the number) and the total: it can also be put together from bodies rendered apart or
// copied from the file before (Open, Element, Close). One thread at a time (the project thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/NameRule.h"
#include "server/scan/ScanListing.h"
#include "xmlconfig/XmlStreamWriter.h"

namespace quillbox::server {

constexpr const char* kScanResultRoot = "Scanresult";

class ScanResultWriter {
  public:
    // A folder's body length when its element is not in the file.
    static constexpr std::uint32_t kNotShown = UINT32_MAX;

    // Whether folder f of listing has an element in the rendering of these names.
    static bool Shows(const ScanListing& listing, std::size_t f, protocol::NameRule names);
    // The bytes of the element of folder f (shown) between its start and end tags.
    std::string Body(const ScanListing& listing, std::size_t f, std::size_t user,
                     protocol::NameRule names);
    // What stands around the body of the element numbered n (from 1).
    static std::string StartTag(std::size_t n);
    static std::string EndTag(std::size_t n);

    // Writes everything under a temporary name beside path; false when anything failed.
    // totalSize: of the files the rendering holds; names: which of the listing's entries it
    // holds (all, or those the old wire carries). Afterwards BodyLengths has one entry per
    // folder of the listing.
    bool Write(const ScanListing& listing, std::size_t user, std::uint64_t totalSize,
               const std::string& path, protocol::NameRule names = protocol::NameRule::Utf8);
    const std::vector<std::uint32_t>& BodyLengths() const { return bodyLengths_; }

    // The same piece by piece: the elements in order, then the total.
    bool Open(const std::string& path);
    void Element(std::string_view body);
    // The next element with its body copied from source (a result written before).
    void CopiedBody(const platform::File& source, std::uint64_t offset, std::uint32_t length);
    // The next count elements copied whole from source, where they stand with the numbers they
    // get here.
    void CopiedElements(const platform::File& source, std::uint64_t offset, std::uint64_t length,
                        std::size_t count);
    bool Close(std::uint64_t totalSize);

    // The bytes before the first element; whether every element stood as StartTag and EndTag
    // say (else the file cannot be taken apart by them).
    std::uint64_t PrefixLength() const { return prefixLength_; }
    bool TagsAsExpected() const { return tagsAsExpected_; }

    // Puts the written file in place of path; false (path untouched) after any failure.
    bool Commit();

  private:
    XmlStreamWriter writer_;
    XmlStreamWriter piece_;
    std::vector<std::uint32_t> bodyLengths_;
    std::size_t elements_ = 0;
    std::uint64_t prefixLength_ = 0;
    bool tagsAsExpected_ = true;
};

}  // namespace quillbox::server
