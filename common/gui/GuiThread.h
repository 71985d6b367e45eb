// Hands work from any thread to the GUI thread: queued (the caller goes on) or blocking (the
// caller waits until it has run). The work runs on the thread of context and is dropped when
// context is destroyed before it runs.
#pragma once

#include <QObject>
#include <functional>

namespace quillbox::gui {

void PostToGui(QObject* context, std::function<void()> work);
// Runs work at once when called on context's thread. The GUI thread must be running its event
// loop, or the caller waits until it does.
void RunOnGuiBlocking(QObject* context, const std::function<void()>& work);

}  // namespace quillbox::gui
