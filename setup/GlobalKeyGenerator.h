// "Generate" of the server sheet: a fresh global key of 32 lowercase hex characters.
// Owned by its sheet; one thread at a time.
#pragma once

#include <random>
#include <string>

namespace quillbox::setup {

class GlobalKeyGenerator {
  public:
    GlobalKeyGenerator();  // seeded with the current time

    // Seeds the pseudo-random generator with the current time again (sheet initialisation).
    void Reseed();

    // MD5 of the local time ("%d.%m.%y %H:%M:%S"), a pseudo-random number and 16 bytes of the
    // system's CSPRNG. The time and the number alone would be guessable; the CSPRNG bytes are
    // what makes the key secret.
    std::string Generate();

  private:
    std::mt19937 generator_;
};

}  // namespace quillbox::setup
