// The server installation: programs, folders, default files and the filled-in configuration.
// Runs on the caller's thread (the progress dialog starts it on a thread of its own).
#pragma once

#include <string_view>

#include "setup/InstallCallbacks.h"
#include "setup/InstallValues.h"

namespace quillbox::setup {

// The programs copied from the distribution's bin folder into the install folder.
inline constexpr std::string_view kServerPrograms[] = {"QuillboxServer", "QuillboxServerRemote",
                                                       "Keyloom"};
// QuillboxServer's front end, which it loads in GUI mode from beside itself (GUI builds only).
inline constexpr std::string_view kServerModules[] = {"libquillbox_server_gui.so"};
inline constexpr std::string_view kServerDefaultConfig = "QuillboxServer_default.xml";
inline constexpr std::string_view kRootRightsDefault = "~RootRights_default.xml";

// Reports every step through callbacks and ends with "Installation done \n". The distribution
// folder holds bin and config ("" is the working directory). True only when the installation
// reached "Installation succesfully completed!". Nothing is rolled back after a failure.
bool RunServerInstallation(const ServerInstallValues& values, std::string_view distributionFolder,
                           const InstallCallbacks& callbacks);

}  // namespace quillbox::setup
