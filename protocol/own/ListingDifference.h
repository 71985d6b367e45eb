// Listings (a user's scan result) by difference: a listing is split into its folder elements,
// and the difference that turns one listing into another keeps, skips or replaces the old one's
// elements in order and renumbers them; the result is checked against the new listing's
// SHA-256, so an applied difference gives exactly the bytes of the full listing or nothing.
// Plain functions; any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/own/Content.h"

namespace quillbox::protocol::own {

// A listing as prefix, its folder elements' contents (between <FolderN> and </FolderN>) joined by
// the one separator, and suffix. The views point into the split text.
struct ListingParts {
    std::string_view prefix;
    std::string_view separator;
    std::string_view suffix;
    std::vector<std::string_view> bodies;
};

// None when the text is not a listing of that shape (numbers out of order, separators that
// differ), which then only travels whole.
std::optional<ListingParts> SplitListing(std::string_view listing);

// A short digest of each folder element, what a difference is made against.
std::vector<std::uint64_t> BodyDigests(const ListingParts& parts);

Sha256Digest ListingDigest(std::string_view listing);

// The difference from a listing whose folder elements had the digests old to current.
std::vector<std::uint8_t> MakeListingDifference(const std::vector<std::uint64_t>& old,
                                                const ListingParts& current,
                                                const Sha256Digest& currentDigest);

// Reads up to count bytes into out: the count, 0 at the end.
using ListingSource = std::function<std::size_t(char* out, std::size_t count)>;
// Takes the next piece of the listing made; false when it cannot be stored.
using ListingSink = std::function<bool(std::string_view piece)>;

// Streams the listing the difference makes of the held one (read from base, one folder element
// at a time) into sink. False when the difference does not fit or its result is not the
// listing it was made for: what sink received must then be dropped.
bool ApplyListingDifference(const ListingSource& base, std::span<const std::uint8_t> difference,
                            const ListingSink& sink);
// The same on texts: the listing made, none when it does not fit.
std::optional<std::string> ApplyListingDifference(std::string_view base,
                                                  std::span<const std::uint8_t> difference);
// The SHA-256 of what source reads.
Sha256Digest ListingDigest(const ListingSource& source);

}  // namespace quillbox::protocol::own
