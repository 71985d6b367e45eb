#include "server/session/SocketErrorReport.h"

#include "platform/MessageBox.h"
#include "protocol/socket/CSocketBaseClass.h"

namespace quillbox::server {

void ReportSocketError(int code) {
    platform::ShowMessageBox(protocol::CSocketBaseClass::ErrorText(code) + " !");
}

}  // namespace quillbox::server
