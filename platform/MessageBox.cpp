#include "platform/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace quillbox::platform {

namespace {

struct HandlerSlot {
    std::mutex m;
    MessageBoxHandler handler;
};

HandlerSlot& Slot() {
    static HandlerSlot slot;
    return slot;
}

}  // namespace

void ShowMessageBox(const std::string& text) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(Slot().m);
        handler = Slot().handler;
    }
    // Called without the lock: a box blocks until answered and may itself show another.
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(Slot().m);
    std::swap(Slot().handler, handler);
    return handler;
}

}  // namespace quillbox::platform
