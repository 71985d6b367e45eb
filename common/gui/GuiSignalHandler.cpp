#include "common/gui/GuiSignalHandler.h"

#include "common/gui/GuiThread.h"

namespace quillbox::gui {
namespace {
constexpr int kPollMs = 200;  // how soon the thread notices the end of the program
}

GuiSignalHandler::GuiSignalHandler(platform::SignalWaiter& waiter, QObject* context,
                                   std::function<void(platform::ProcessSignal)> handler) {
    thread_ = std::thread([this, &waiter, context, handler = std::move(handler)] {
        while (!stop_.load()) {
            if (const auto sig = waiter.WaitFor(kPollMs)) {
                PostToGui(context, [handler, s = *sig] { handler(s); });
            }
        }
    });
}

GuiSignalHandler::~GuiSignalHandler() {
    stop_.store(true);
    thread_.join();
}

}  // namespace quillbox::gui
