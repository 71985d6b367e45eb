// Messages the protocol engine posts to the client's main dialog, counted from WM_APP like the
// log window's. Each is posted; a record it carries belongs to the receiver.
#pragma once

#include "platform/MessageLoop.h"

namespace quillbox::protocol {

// wParam: the connection handle of the session to replace (ClientSession::ConnectionHandle).
constexpr unsigned WM_RENEW_SESSION = platform::WM_APP + 10004;  // 42772
// wParam: the project entry given to ChangeUserPassword.
constexpr unsigned WM_PASSWORD_CHANGED = platform::WM_APP + 10005;  // 42773
// Record: std::string "New / Updated files received" (not shown).
constexpr unsigned WM_FILES_RECEIVED = platform::WM_APP + 10006;  // 42774
// Record: std::string, the text of the error balloon.
constexpr unsigned WM_ERROR_NOTICE = platform::WM_APP + 10007;  // 42775

}  // namespace quillbox::protocol
