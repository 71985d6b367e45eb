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

// Wipes the strings and byte vectors it names when the scope ends, whichever way it is left.
class ScopedWipe {
  public:
    template <typename... Buffers>
    explicit ScopedWipe(Buffers&... buffers) {
        (Add(buffers), ...);
    }
    ~ScopedWipe();
    ScopedWipe(const ScopedWipe&) = delete;
    ScopedWipe& operator=(const ScopedWipe&) = delete;

  private:
    void Add(std::string& text) { texts_.push_back(&text); }
    void Add(std::vector<std::uint8_t>& bytes) { bytes_.push_back(&bytes); }

    std::vector<std::string*> texts_;
    std::vector<std::vector<std::uint8_t>*> bytes_;
};

}  // namespace quillbox
