// A GUI clock for tests: alarms run when the test advances the time past them. GUI thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "common/gui/GuiClock.h"

namespace quillbox::test {

class FakeGuiClock : public gui::GuiClock {
  public:
    std::unique_ptr<gui::GuiAlarm> After(int milliseconds, std::function<void()> work) override {
        const int id = nextId_++;
        alarms_[id] = {now_ + milliseconds, std::move(work)};
        return std::make_unique<Alarm>(*this, id);
    }

    void Advance(long long milliseconds) {
        now_ += milliseconds;
        for (auto it = alarms_.begin(); it != alarms_.end();) {
            if (it->second.due > now_) {
                ++it;
                continue;
            }
            std::function<void()> work = std::move(it->second.work);
            alarms_.erase(it);
            work();  // may add or cancel alarms
            it = alarms_.begin();
        }
    }
    std::size_t Pending() const { return alarms_.size(); }

  private:
    struct Due {
        long long due = 0;
        std::function<void()> work;
    };
    class Alarm : public gui::GuiAlarm {
      public:
        Alarm(FakeGuiClock& clock, int id) : clock_(clock), id_(id) {}
        ~Alarm() override { clock_.alarms_.erase(id_); }

      private:
        FakeGuiClock& clock_;
        int id_;
    };

    long long now_ = 0;
    int nextId_ = 1;
    std::map<int, Due> alarms_;
};

}  // namespace quillbox::test
