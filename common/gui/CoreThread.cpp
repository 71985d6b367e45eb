#include "common/gui/CoreThread.h"

#include <QCoreApplication>

#include "common/gui/GuiThread.h"

namespace quillbox::gui {

CoreThread::~CoreThread() {
    Join();
}

void CoreThread::Start(QObject* context, std::function<void()> run, std::function<void()> ended) {
    returned_.store(false);
    thread_ = std::thread([this, context, run = std::move(run), ended = std::move(ended)] {
        run();
        returned_.store(true);
        PostToGui(context, [this, ended] {
            Join();
            ended();
        });
    });
}

void CoreThread::WaitForEnd(bool handleGuiEvents) {
    while (handleGuiEvents && Running() && !returned_.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    Join();
}

void CoreThread::Join() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace quillbox::gui
