// Polling for what a server or thread under test does on its own time.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quillbox::test {

// Polls until done holds or limitMs has passed; the limit only bounds a broken program's wait.
inline bool Eventually(const std::function<bool()>& done, int limitMs = 10000) {
    for (int waited = 0; waited < limitMs; waited += 20) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

}  // namespace quillbox::test
