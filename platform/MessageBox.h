// The message-box bridge: core code shows a text and blocks until the user has answered.
// The GUI installs a handler that runs the box on the GUI thread; without one the text goes to
// stderr and the call returns at once. Installed once at start-up, before other threads run.
#pragma once

#include <functional>
#include <string>

namespace quillbox::platform {

using MessageBoxHandler = std::function<void(const std::string& text)>;

void ShowMessageBox(const std::string& text);
// Returns the previous handler, so tests can restore it; an empty handler restores stderr.
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace quillbox::platform
