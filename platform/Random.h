// Bytes from the system's CSPRNG.
#pragma once

#include <cstdint>
#include <span>

namespace quillbox::platform {

void RandomBytes(std::span<std::uint8_t> out);
// Each byte uniform in 0..254 (rejection sampling): what the protocol's random fields hold.
void RandomProtocolBytes(std::span<std::uint8_t> out);
std::uint8_t RandomProtocolByte();

}  // namespace quillbox::platform
