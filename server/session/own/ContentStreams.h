// A file's content as a run of frames on the own protocol, both ways on the server: FILE and its
// DATA frames for a download, the DATA frames of an upload into a sink. Used by the connection's
// thread.
#pragma once

#include <cstdint>
#include <functional>

#include "protocol/own/Content.h"
#include "protocol/own/FrameChannel.h"

namespace quillbox::server {

// Up to count next bytes of the content into out; 0 at its end or when reading failed.
using ContentReader = std::function<std::size_t(std::uint8_t* out, std::size_t count)>;
// Called between frames: true when the connection must end now (the server stops).
using StopCheck = std::function<bool()>;
// Called for every frame that moved: the connection is not idle.
using ActivityNote = std::function<void()>;

struct StreamHooks {
    StopCheck stop;
    ActivityNote activity;
};

enum class SendOutcome { Sent, Aborted, Broken };
// FILE (size, time, encoding) and the content in DATA frames of up to 1 MiB, the last with END
// and the SHA-256. Content that ends before size (a file that shrank, a read error) or the
// server's stop ends the stream with ABORT. Broken: the connection is gone.
SendOutcome SendContent(protocol::own::FrameChannel& frames, std::uint32_t requestId,
                        std::uint64_t size, std::uint64_t time, const ContentReader& read,
                        const StreamHooks& hooks, protocol::own::ZstdContexts* zstd = nullptr);

enum class ReceiveOutcome { Complete, Abandoned, Broken, Malformed };
// The DATA frames of request requestId up to its END (Complete, digest set) or ABORT. Each
// frame's content goes to decoder and on to sink while decoder reports no problem; null decoder:
// read and dropped. Another frame in between, or an END without a digest, is Malformed.
ReceiveOutcome ReceiveContent(protocol::own::FrameChannel& frames, std::uint32_t requestId,
                              protocol::own::ContentDecoder* decoder,
                              const protocol::own::ByteSink& sink,
                              protocol::own::Sha256Digest& digest, const StreamHooks& hooks);

}  // namespace quillbox::server
