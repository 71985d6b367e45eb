// The server program's GUI mode: runs the tray dialog until the server is shut down and returns
// the exit code (2 when there is no display). Called on the main thread in the working folder,
// before any other thread has started. No Qt here: main.cpp reads the entry's name.
#pragma once

namespace quillbox::server {

int RunServerGui(int argc, char** argv);

}  // namespace quillbox::server

// The entry of the server's front-end module (libquillbox_server_gui.so): RunServerGui.
extern "C" int quillbox_server_gui_main(int argc, char** argv);

namespace quillbox::server {

inline constexpr const char* kServerGuiEntry = "quillbox_server_gui_main";

}  // namespace quillbox::server
