// Records the texts of message boxes instead of showing them, for the object's lifetime; the
// previous handler comes back at destruction. Boxes may come from any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/MessageBox.h"

namespace quillbox::test {

class RecordedBoxes {
  public:
    RecordedBoxes() {
        previous_ = platform::SetMessageBoxHandler([this](const std::string& text) {
            std::lock_guard lock(m_);
            texts_.push_back(text);
        });
    }
    ~RecordedBoxes() { platform::SetMessageBoxHandler(previous_); }
    RecordedBoxes(const RecordedBoxes&) = delete;
    RecordedBoxes& operator=(const RecordedBoxes&) = delete;

    std::vector<std::string> Texts() {
        std::lock_guard lock(m_);
        return texts_;
    }

  private:
    std::mutex m_;
    std::vector<std::string> texts_;
    platform::MessageBoxHandler previous_;
};

}  // namespace quillbox::test
