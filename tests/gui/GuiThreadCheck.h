// The seam of the GUI tests' boxes: a box opened on any thread but the GUI thread would stall
// that thread on a window it cannot own, so it fails the running test. Any thread.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <QThread>

namespace quillbox::test {

inline void ExpectGuiThread(const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) {
        ADD_FAILURE() << "a box opened off the GUI thread: " << text.toStdString();
    }
}

}  // namespace quillbox::test
