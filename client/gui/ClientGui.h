// The client program's GUI mode, for main.cpp (which includes no Qt): runs the tray dialog
// until the client is shut down and returns the exit code (2 when there is no display).
// Called on the main thread in the working folder, before any other thread has started.
#pragma once

namespace quillbox::client {

int RunClientGui(int argc, char** argv);

}  // namespace quillbox::client
