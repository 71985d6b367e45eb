#include "setup/GlobalKeyGenerator.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "common/crypto/Md5Digest.h"
#include "platform/Clock.h"
#include "platform/Random.h"

namespace quillbox::setup {
namespace {

std::mt19937::result_type TimeSeed() {
    const platform::FileTime now = platform::NowFileTime();
    return static_cast<std::mt19937::result_type>(now ^ (now >> 32));
}

}  // namespace

GlobalKeyGenerator::GlobalKeyGenerator() : generator_(TimeSeed()) {}

void GlobalKeyGenerator::Reseed() {
    generator_.seed(TimeSeed());
}

std::string GlobalKeyGenerator::Generate() {
    const platform::LocalTime t = platform::NowLocal();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d.%02d.%02d %02d:%02d:%02d", t.day, t.month,
                  t.year % 100, t.hour, t.minute, t.second);
    std::string text = stamp;
    text += std::to_string(generator_() % 32768);

    std::array<std::uint8_t, 16> random{};
    platform::RandomBytes(random);
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : random) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    Md5Digest digest;
    return digest.DigestText(text);
}

}  // namespace quillbox::setup
