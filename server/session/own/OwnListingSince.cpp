// LISTING_SINCE: the user's listing as the difference to the one the client holds, where the
// server still knows that one; otherwise whole, as LISTING sends it.
#include <memory>

#include "protocol/own/ListingDifference.h"
#include "protocol/own/Payload.h"
#include "server/model/ServerProject.h"
#include "server/model/ServerUser.h"
#include "server/session/own/ListingDigestCache.h"
#include "server/session/own/ListingHistory.h"
#include "server/session/own/OwnSessionHandler.h"

namespace quillbox::server {

namespace own = protocol::own;

OwnSessionHandler::Next OwnSessionHandler::HandleListingSince(const own::FrameHeader& header) {
    if ((features_ & own::kFeatureListingDifferences) == 0) {
        return ProtocolError("LISTING_SINCE without the listing differences feature");
    }
    own::PayloadReader reader(frames_->Payload());
    const auto bytes = reader.Bytes(own::kSha256Size);
    if (!reader.Complete()) {
        return ProtocolError("LISTING_SINCE cannot be read");
    }
    own::Sha256Digest since{};
    std::copy(bytes.begin(), bytes.end(), since.begin());
    return SendListing(header.requestId, &since);
}

bool OwnSessionHandler::ListingDifferenceFor(
    const own::Sha256Digest& since, std::string& content, const std::string& file,
    const std::optional<platform::fs::FileIdentity>& identity) {
    ListingHistory* history = session_.Context().listings.get();
    const std::optional<own::ListingParts> parts = own::SplitListing(content);
    if (history == nullptr || !parts) {
        return false;
    }
    const std::string& project = session_.currentProject->name;
    const std::string& user = session_.currentUser->userName;
    const own::Sha256Digest current = own::ListingDigest(content);
    auto bodies = std::make_shared<const std::vector<std::uint64_t>>(own::BodyDigests(*parts));
    if (ListingDigestCache* digests = session_.Context().listingDigests.get();
        digests != nullptr && identity) {
        // What a client holding this listing is sent, from now on without reading the file.
        std::vector<std::uint8_t> same = own::MakeListingDifference(*bodies, *parts, current);
        std::shared_ptr<const std::string> answer;
        if (same.size() < content.size()) {
            answer = std::make_shared<const std::string>(same.begin(), same.end());
        }
        digests->Remember(file, *identity, {current, bodies, std::move(answer)});
    }
    const ListingHistory::Bodies held =
        since == current ? bodies : history->Find(project, user, since);
    history->Remember(project, user, current, bodies);
    if (!held) {
        return false;
    }
    std::vector<std::uint8_t> difference = own::MakeListingDifference(*held, *parts, current);
    if (difference.size() >= content.size()) {
        return false;  // the whole listing is no larger
    }
    content.assign(reinterpret_cast<const char*>(difference.data()), difference.size());
    return true;
}

}  // namespace quillbox::server
