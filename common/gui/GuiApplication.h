// The start of a program's GUI: the application object, or, without any display to show it on,
// one line on stderr that names --headless. Main thread only.
#pragma once

#include <QApplication>
#include <memory>

namespace quillbox::gui {

// program: the name the line begins with. Null when no display can be used; the caller then
// ends with exit code 2. The application keeps running while every window is hidden (a tray
// program lives in its icon).
std::unique_ptr<QApplication> StartGuiApplication(const char* program, int& argc, char** argv);

}  // namespace quillbox::gui
