// Test doubles for the server's remote-administration pieces: a settable clock, a log queue to
// read back, and project lists built from root paths.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/LogEntry.h"
#include "platform/Clock.h"
#include "platform/MessageLoop.h"
#include "server/ProjectList.h"

namespace quillbox::server::test {

class SetClock : public platform::Clock {
  public:
    platform::LocalTime Now() const override { return now; }
    std::int64_t MonotonicMs() const override { return 0; }
    platform::LocalTime now;
};

inline platform::LocalTime Day(int year, int month, int day, int hour = 0, int minute = 0,
                               int second = 0) {
    platform::LocalTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

class LogQueue {
  public:
    LogTarget Target() const { return LogTarget(loop_.Target()); }
    std::vector<LogEntry> Drain() {
        std::vector<LogEntry> out;
        platform::Message m;
        while (loop_.GetMessage(m, 0)) {
            if (auto* e = m.Record<LogEntry>()) {
                out.push_back(*e);
            }
        }
        return out;
    }

  private:
    platform::MessageLoop loop_;
};

inline std::shared_ptr<ProjectList> Projects(const std::vector<std::string>& roots) {
    auto list = std::make_shared<ProjectList>();
    int n = 0;
    for (const auto& root : roots) {
        auto p = std::make_unique<ServerProject>();
        p->name = "P" + std::to_string(++n);
        p->rootPath = root;
        p->elementName = "Project" + std::to_string(n);
        list->Append(std::move(p));
    }
    return list;
}

}  // namespace quillbox::server::test
