// The Qt front end of a tray program lives in a module of its own, loaded only in GUI mode, so
// that the program's other modes never map the GUI libraries. Main thread, in the working folder,
// before any other thread starts.
#pragma once

#include <string>
#include <vector>

namespace quillbox {

// The one function a front-end module exports (extern "C"): runs the GUI with the program's
// command line and returns the exit code.
using FrontEndMain = int (*)(int argc, char** argv);

struct FrontEndModule {
    const char* program;  // "QuillboxClient", named in messages
    const char* file;     // "libquillbox_client_gui.so"
    const char* entry;    // "quillbox_client_gui_main"
};

// Where the module of a program in programFolder may be, in this order: beside the program (the
// build tree, a distribution's bin folder, an installation made by setup), then, for a program
// in a bin folder, in lib/quillbox/gui beside that folder (the system layout: /usr/bin and
// /usr/lib/quillbox/gui).
std::vector<std::string> FrontEndModulePaths(const std::string& programFolder, const char* file);

// Loads the first module of FrontEndModulePaths (of the running program's folder) that exists
// and runs its entry. When none exists or it cannot be loaded: a message on stderr that names
// the file and --headless, and 2.
int RunFrontEnd(const FrontEndModule& module, int argc, char** argv);

}  // namespace quillbox
