#include "remote/gui/RemoteActionRunner.h"

#include <QMetaObject>

namespace quillbox::remote {

RemoteActionRunner::RemoteActionRunner(QObject* parent) : QObject(parent) {}

RemoteActionRunner::~RemoteActionRunner() {
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool RemoteActionRunner::Start(std::function<bool()> action) {
    if (busy_) {
        return false;
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    busy_ = true;
    moved_ = 0;
    total_ = 0;
    transferring_ = false;
    thread_ = std::thread([this, action = std::move(action)] {
        const bool ok = action();
        // Dropped when the runner is gone by then; its destructor has joined this thread.
        QMetaObject::invokeMethod(
            this,
            [this, ok] {
                thread_.join();
                busy_ = false;
                emit Finished(ok);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void RemoteActionRunner::Progress(std::uint64_t moved, std::uint64_t total) {
    moved_ = moved;
    total_ = total;
    transferring_ = true;
}

}  // namespace quillbox::remote
