// One connection of Quillbox's own protocol: the TLS handshake with the server's identity, then
// HELLO, the log-in and the requests in arrival order, each answered before the next is read.
// The decisions (log-in, rights, names, versions, storing) are the same functions the old wire's
// handler calls. Used by the slot's thread only, for the one connection it serves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "protocol/NameRule.h"
#include "protocol/own/FrameChannel.h"
#include "server/session/LoginGate.h"
#include "server/session/Session.h"
#include "server/session/SessionContext.h"
#include "server/session/notify/Subscription.h"
#include "server/session/own/ContentStreams.h"

namespace quillbox::server {

class ServerConnection;

class OwnSessionHandler {
  public:
    OwnSessionHandler() = default;
    OwnSessionHandler(const OwnSessionHandler&) = delete;
    OwnSessionHandler& operator=(const OwnSessionHandler&) = delete;

    // Serves the connection until it ends, the peer logs out or hooks.stop says so. firstBytes:
    // what the slot has read already (the start of the TLS handshake).
    void Serve(ServerConnection& connection, SessionContext context,
               std::span<const std::uint8_t> firstBytes, const StreamHooks& hooks);

  private:
    // HandOver: the connection became a subscription (subscription_) for the event loop.
    enum class Next { Continue, Close, HandOver };

    Next Handle(const protocol::own::FrameHeader& header);
    Next HandleHello(const protocol::own::FrameHeader& header);
    Next HandleLogin(const protocol::own::FrameHeader& header);
    Next HandleLoginRemote(const protocol::own::FrameHeader& header);
    Next HandleLogout(const protocol::own::FrameHeader& header);
    Next HandleListing(const protocol::own::FrameHeader& header);
    Next HandleDownload(const protocol::own::FrameHeader& header);
    Next HandleUpload(const protocol::own::FrameHeader& header);
    Next HandleDelete(const protocol::own::FrameHeader& header);
    Next HandleChangePassword(const protocol::own::FrameHeader& header);
    Next HandleScanResultChanged(const protocol::own::FrameHeader& header);
    Next HandleSubscribe(const protocol::own::FrameHeader& header);
    Next HandleListingSince(const protocol::own::FrameHeader& header);
    // The user's listing; with since, as the difference to the listing with that digest where
    // the server remembers it.
    Next SendListing(std::uint32_t id, const protocol::own::Sha256Digest* since);
    // Replaces content (the current listing) by its difference to the one with digest since and
    // remembers the current one, with the identity of the file it was read from where known;
    // false (content stays whole) when no difference can be made.
    bool ListingDifferenceFor(const protocol::own::Sha256Digest& since, std::string& content,
                              const std::string& file,
                              const std::optional<platform::fs::FileIdentity>& identity);
    Next HandleUploadConfig(const protocol::own::FrameHeader& header);
    Next HandleDownloadLogs(const protocol::own::FrameHeader& header);
    Next HandleChangeRemotePassword(const protocol::own::FrameHeader& header);

    // The request's names are of the kind this connection's listings carry (NameRule).
    bool NamesTravel(const std::string& folder, const std::string& file) const;
    // A frame that breaks the protocol: one ERROR with id 0, then the connection ends.
    Next ProtocolError(const std::string& why);
    Next Answer(std::uint32_t id, protocol::own::ResultCode code, const std::string& message = {});
    // Reads an upload's DATA frames to its end when the request is refused, then answers.
    Next RefuseUpload(std::uint32_t id, protocol::own::ResultCode code, const std::string& message);
    Next SendOutcomeToNext(SendOutcome outcome);
    // An upload's content through decoder into sink up to its END (nothing: go on with the
    // digest set), or what the handler does instead (abandoned, broken, malformed).
    std::optional<Next> ReceiveUpload(std::uint32_t id, protocol::own::ContentDecoder& decoder,
                                      const protocol::own::ByteSink& sink,
                                      protocol::own::Sha256Digest& digest);

    Session session_;
    LoginGate loginGate_{session_};
    StreamHooks hooks_;
    protocol::own::FrameChannel* frames_ = nullptr;
    protocol::own::ZstdContexts zstd_;
    bool helloDone_ = false;
    std::uint32_t features_ = 0;               // agreed at HELLO
    std::vector<SubscribedLogin> subscribed_;  // accepted by SUBSCRIBE, for the hand-over
    // UTF-8 names when HELLO asked for them: the listing in UTF-8 names, any length.
    protocol::NameRule names_ = protocol::NameRule::OldWire;
};

}  // namespace quillbox::server
