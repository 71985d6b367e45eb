// The start of a dialog program's GUI: the Qt application, or one line on stderr that names the
// program's command-line mode when no display can be reached. Main thread, before any window.
#pragma once

#include <QApplication>
#include <memory>

namespace quillbox::gui {

// Resource paths of the dialog programs' icons (see SvgIcon); usable once LoadDialogIcons has
// run, which the start below does: the icons live in a static library, whose resources are
// registered only when asked for.
inline constexpr const char* kRemoteIcon = ":/quillbox/icons/QuillboxServerRemote.svg";
inline constexpr const char* kSetupIcon = ":/quillbox/icons/QuillboxSetup.svg";
inline constexpr const char* kKeyloomIcon = ":/quillbox/icons/Keyloom.svg";
void LoadDialogIcons();

// The application with its name and window icon (a resource path), or null after printing
// "<program>: no display to show the dialog on; <commandLineMode>" (exit with code 2 then).
// Qt's own start-up complaints are kept off stderr so that the line stands alone.
std::unique_ptr<QApplication> StartDialogApplication(int& argc, char** argv, const char* program,
                                                     const char* commandLineMode,
                                                     const QString& iconPath);

}  // namespace quillbox::gui
