// Keyloom without --stdin: its dialog. Main thread.
#pragma once

namespace quillbox::keyloom {

// Exit code: 0 when the dialog was closed, 2 for a usage error or when there is no display.
int RunKeyloomDialog(int& argc, char** argv);

}  // namespace quillbox::keyloom
