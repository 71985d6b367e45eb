// The client program's GUI mode: runs the tray dialog until the client is shut down and returns
// the exit code (2 when there is no display). Called on the main thread in the working folder,
// before any other thread has started. No Qt here: main.cpp reads the entry's name.
#pragma once

namespace quillbox::client {

int RunClientGui(int argc, char** argv);

}  // namespace quillbox::client

// The entry of the client's front-end module (libquillbox_client_gui.so): RunClientGui.
extern "C" int quillbox_client_gui_main(int argc, char** argv);

namespace quillbox::client {

inline constexpr const char* kClientGuiEntry = "quillbox_client_gui_main";

}  // namespace quillbox::client
