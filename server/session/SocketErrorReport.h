// Shows the socket layer's text for an error number through the message-box bridge (stderr when
// headless). Any thread; blocks until the box is answered.
#pragma once

namespace quillbox::server {

void ReportSocketError(int code);

}  // namespace quillbox::server
