#include "common/gui/GuiClock.h"

#include <QTimer>

namespace quillbox::gui {
namespace {

class TimerAlarm : public GuiAlarm {
  public:
    TimerAlarm(int milliseconds, std::function<void()> work) : work_(std::move(work)) {
        timer_.setSingleShot(true);
        // The work may destroy this alarm: it is taken out of the member before it runs.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto work = std::move(work_);
            work_ = nullptr;
            if (work) {
                work();
            }
        });
        timer_.start(milliseconds);
    }

  private:
    QTimer timer_;
    std::function<void()> work_;
};

class SystemGuiClock : public GuiClock {
  public:
    std::unique_ptr<GuiAlarm> After(int milliseconds, std::function<void()> work) override {
        return std::make_unique<TimerAlarm>(milliseconds, std::move(work));
    }
};

}  // namespace

GuiClock& GuiClock::System() {
    static SystemGuiClock clock;
    return clock;
}

}  // namespace quillbox::gui
