// A message loop standing in for the log manager, and the taking of what a loop holds, for tests
// that read back what was posted.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/log/LogEntry.h"
#include "platform/MessageLoop.h"

namespace quillbox::test {

// Every message queued on the loop so far, oldest first; the loop is empty afterwards.
template <class M>
std::vector<M> TakeMessages(platform::MessageLoop<M>& loop) {
    std::vector<M> out;
    while (std::optional<M> m = loop.Take(0)) {
        out.push_back(std::move(*m));
    }
    return out;
}

class LogQueue {
  public:
    LogTarget Target() const { return LogTarget(loop_.Target()); }
    // The entries posted so far.
    std::vector<LogEntry> Drain() {
        std::vector<LogEntry> out;
        for (auto& m : TakeMessages(loop_)) {
            if (auto* e = std::get_if<LogEntry>(&m)) {
                out.push_back(*e);
            }
        }
        return out;
    }
    // Only the texts of the entries posted so far.
    std::vector<std::string> DrainTexts() {
        std::vector<std::string> texts;
        for (const auto& e : Drain()) {
            texts.push_back(e.text);
        }
        return texts;
    }

  private:
    platform::MessageLoop<LogMessage> loop_;
};

}  // namespace quillbox::test
