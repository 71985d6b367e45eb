// The entry QuillboxClient looks up after loading its front-end module.
#include "client/gui/ClientGui.h"

extern "C" __attribute__((visibility("default"))) int quillbox_client_gui_main(int argc,
                                                                               char** argv) {
    return quillbox::client::RunClientGui(argc, argv);
}
