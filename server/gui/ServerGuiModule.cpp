// The entry QuillboxServer looks up after loading its front-end module.
#include "server/gui/ServerGui.h"

extern "C" __attribute__((visibility("default"))) int quillbox_server_gui_main(int argc,
                                                                               char** argv) {
    return quillbox::server::RunServerGui(argc, argv);
}
