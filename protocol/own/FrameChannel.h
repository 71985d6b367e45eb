// Frames over an established TlsConnection: one header and its payload per call. Used by the
// thread that owns the connection; the payload buffer is reused between frames.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/own/Frame.h"
#include "protocol/own/TlsConnection.h"

namespace quillbox::protocol::own {

class FrameChannel {
  public:
    enum class ReadStatus { Frame, Timeout, Closed, Malformed };
    // Once a frame has begun, the rest of it must come within this time.
    static constexpr int kRestOfFrameTimeoutMs = 60'000;

    explicit FrameChannel(TlsConnection& tls) : tls_(tls) {}

    bool Send(FrameType type, std::uint8_t flags, std::uint32_t requestId,
              std::span<const std::uint8_t> payload);
    bool SendResult(std::uint32_t requestId, ResultCode code, std::string_view message);
    // An ERROR frame; with id 0 the sender closes right after.
    bool SendError(std::uint32_t requestId, ResultCode code, std::string_view message);

    // Waits up to timeoutMs for the next frame. Malformed: the header broke a rule (problem
    // tells which); the caller closes the connection.
    ReadStatus Read(FrameHeader& header, int timeoutMs);
    // The payload of the frame Read returned last.
    std::span<const std::uint8_t> Payload() const { return {payload_.data(), header_.length}; }
    // Swaps the buffer that holds that payload (its first length bytes) with buffer, whose
    // memory the next frame is read into: a large payload changes hands without a copy.
    // Payload() is void until the next Read.
    void TakePayload(std::vector<std::uint8_t>& buffer) { payload_.swap(buffer); }
    HeaderProblem Problem() const { return problem_; }

    TlsConnection& Tls() { return tls_; }

  private:
    TlsConnection& tls_;
    FrameHeader header_;
    HeaderProblem problem_ = HeaderProblem::None;
    std::vector<std::uint8_t> payload_;
};

}  // namespace quillbox::protocol::own
