// The payload parsers and the packet helpers on arbitrary bytes, with a fixed key: each must give
// a value or "malformed" and read nothing beyond what it was given.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "protocol/wire/Packet.h"
#include "protocol/wire/Payloads.h"

namespace {

namespace protocol = quillbox::protocol;

constexpr protocol::Key kKey = {3, 1, 4, 1, 5, 9, 2, 6, 5, 3, 5, 8, 9, 7, 9, 3};

// A copy of exactly the input, so that the sanitizer sees any read past its end.
template <class Parse>
void Run(const std::vector<std::uint8_t>& bytes, Parse parse) {
    const std::vector<std::uint8_t> copy(bytes);
    (void)parse(protocol::ByteSpan(copy));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> input(data, data + size);
    const protocol::ByteSpan bytes(input);

    Run(input, protocol::ParseLogin);
    Run(input, protocol::ParseRemoteLogin);
    Run(input, protocol::ParseFolderFile);
    Run(input, protocol::ParseTransmitFile);
    Run(input, protocol::ParseConfigFileName);
    Run(input, protocol::ParseRemotePasswordChange);
    Run(input, protocol::ParseUserPasswordChange);

    // As the server reads a request: the payload decrypted, then each parser on it.
    const protocol::Bytes plain = protocol::DecryptPayload(bytes, kKey);
    Run(plain, protocol::ParseLogin);
    Run(plain, protocol::ParseUserPasswordChange);
    Run(plain, protocol::ParseTransmitFile);

    for (auto kind : {protocol::Kind::Request, protocol::Kind::Answer}) {
        (void)protocol::HasMarker(bytes, kind);
        if (protocol::IsIntact(bytes, kind)) {
            const protocol::ByteSpan payload = protocol::PayloadOf(bytes);
            (void)protocol::DecryptPayload(payload, kKey);
            (void)protocol::HasStatus(bytes, protocol::Status::Done);
        }
    }
    if (size > 2) {
        (void)protocol::CheckAnswer(bytes, data[2]);
    }
    (void)protocol::RequestSizeNeeded(bytes);
    (void)protocol::AnswerSizeNeeded(bytes);
    (void)protocol::ParseBlockHeader(bytes);
    (void)protocol::ParseBlockRequest(bytes, kKey);
    (void)protocol::FileTxByteCount(bytes);
    if (size >= 2) {
        const auto count = static_cast<std::uint16_t>(data[0] << 8 | data[1]);
        (void)protocol::DecryptDataBlock(bytes.subspan(2), count, kKey);
    }
    return 0;
}
