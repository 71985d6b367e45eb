// The client installation: the client program, its folders, the default configuration and the
// connection data filled in. Runs on the caller's thread.
#pragma once

#include <string_view>

#include "setup/InstallCallbacks.h"
#include "setup/InstallValues.h"

namespace quillbox::setup {

inline constexpr std::string_view kClientProgram = "QuillboxClient";
// Its front end, which it loads in GUI mode from beside itself (GUI builds only).
inline constexpr std::string_view kClientModules[] = {"libquillbox_client_gui.so"};
inline constexpr std::string_view kClientDefaultConfig = "QuillboxClient_default.xml";

// Reports every step through callbacks and ends with "Installation done \n". True only when
// the installation reached "Installation succesfully completed!".
bool RunClientInstallation(const ClientInstallValues& values, std::string_view distributionFolder,
                           const InstallCallbacks& callbacks);

}  // namespace quillbox::setup
