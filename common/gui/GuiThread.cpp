#include "common/gui/GuiThread.h"

#include <QMetaObject>
#include <QThread>

namespace quillbox::gui {

void PostToGui(QObject* context, std::function<void()> work) {
    QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
}

void RunOnGuiBlocking(QObject* context, const std::function<void()>& work) {
    if (QThread::currentThread() == context->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

}  // namespace quillbox::gui
