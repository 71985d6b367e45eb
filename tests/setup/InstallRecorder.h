// Callbacks for an installation under test: records every progress text and question, and
// answers the questions from a script (Cancel once the script is used up).
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "setup/InstallCallbacks.h"

namespace quillbox::test {

class InstallRecorder {
  public:
    // Run before a question is answered with Retry, e.g. to remove what is in the way.
    void AnswerRetry(std::function<void()> before = {}) { script_.push_back(std::move(before)); }

    setup::InstallCallbacks Callbacks() {
        setup::InstallCallbacks c;
        c.progress = [this](std::string_view text) { texts.emplace_back(text); };
        c.askRetry = [this](std::string_view question) {
            questions.emplace_back(question);
            if (script_.empty()) {
                return setup::RetryAnswer::Cancel;
            }
            auto before = std::move(script_.front());
            script_.pop_front();
            if (before) {
                before();
            }
            return setup::RetryAnswer::Retry;
        };
        return c;
    }

    std::string Joined() const {
        std::string all;
        for (const std::string& t : texts) {
            all += t;
        }
        return all;
    }

    std::vector<std::string> texts;
    std::vector<std::string> questions;

  private:
    std::deque<std::function<void()>> script_;
};

}  // namespace quillbox::test
