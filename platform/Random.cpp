#include "platform/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quillbox::platform {

void RandomBytes(std::span<std::uint8_t> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = ::getrandom(out.data() + done, out.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Keys and session values must never fall back to predictable bytes.
            std::fputs("quillbox: the system random source failed\n", stderr);
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

void RandomProtocolBytes(std::span<std::uint8_t> out) {
    std::uint8_t pool[64];
    std::size_t used = sizeof pool;
    for (std::uint8_t& b : out) {
        for (;;) {
            if (used == sizeof pool) {
                RandomBytes(pool);
                used = 0;
            }
            const std::uint8_t v = pool[used++];
            if (v != 255) {  // rejected, so every value 0..254 stays equally likely
                b = v;
                break;
            }
        }
    }
}

std::uint8_t RandomProtocolByte() {
    std::uint8_t b = 0;
    RandomProtocolBytes(std::span<std::uint8_t>(&b, 1));
    return b;
}

}  // namespace quillbox::platform
