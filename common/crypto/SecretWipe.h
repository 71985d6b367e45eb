// Overwrites secrets (passwords, keys, decrypted payloads) in buffers of our own once they are
// no longer needed, in a way the compiler may not leave out. Any thread, for buffers it owns.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillbox {

void WipeBytes(void* data, std::size_t size);

// The whole allocation (up to the capacity) is overwritten; the string is left empty.
void WipeSecret(std::string& text);
// The bytes are overwritten; the vector is left empty.
void WipeSecret(std::vector<std::uint8_t>& bytes);
template <std::size_t N>
void WipeSecret(std::array<std::uint8_t, N>& bytes) {
    WipeBytes(bytes.data(), bytes.size());
}

// Wipes the strings it names when the scope ends, whichever way it is left.
class ScopedWipe {
  public:
    template <typename... Strings>
    explicit ScopedWipe(Strings&... texts) : texts_{&texts...} {}
    ~ScopedWipe() {
        for (std::string* text : texts_) {
            WipeSecret(*text);
        }
    }
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

  private:
    std::vector<std::string*> texts_;
};

}  // namespace quillbox
