// The GUI's timers behind a seam: the real clock uses QTimer, tests advance a fake one. An
// alarm runs its work once after the given time unless it is destroyed first. GUI thread only.
#pragma once

#include <functional>
#include <memory>

namespace quillbox::gui {

class GuiAlarm {
  public:
    virtual ~GuiAlarm() = default;  // cancels the alarm when it has not run yet
};

class GuiClock {
  public:
    virtual ~GuiClock() = default;
    virtual std::unique_ptr<GuiAlarm> After(int milliseconds, std::function<void()> work) = 0;

    // The QTimer-based clock; stateless, shared by every window.
    static GuiClock& System();
};

}  // namespace quillbox::gui
