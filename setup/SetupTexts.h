// The texts setup shows in its progress box and message boxes, shared by the installations,
// the command line and (later) the dialogs so that every front end shows the same words.
#pragma once

#include <string_view>

namespace quillbox::setup::texts {

inline constexpr std::string_view kFillInAllFields = "Fill in all fields!";
inline constexpr std::string_view kInstallFolderExists =
    "Install folder already exist!\nPlease delete and retry...";
inline constexpr std::string_view kRootPathExists =
    "Root path folder already exist!\nPlease delete and retry...";

inline constexpr std::string_view kStartingServer = "Starting server installation....\n";
inline constexpr std::string_view kStartingClient = "Starting client installation....\n";
inline constexpr std::string_view kNewLine = "\n";
inline constexpr std::string_view kBlankLine = " \n";

inline constexpr std::string_view kInstallFolderFailed =
    "FAILED: unable to create installation folder \n";
inline constexpr std::string_view kInstallFolderCreated = "Installation folder created\n";
inline constexpr std::string_view kCopyExecutableFailed = "FAILED: unable to copy executable\n";
inline constexpr std::string_view kExecutablesCopied = "Executable files copied\n";
inline constexpr std::string_view kExecutableCopied = "Executable file copied\n";
inline constexpr std::string_view kConfigFolderFailed =
    "FAILED: unable to create config sub-folder \n";
inline constexpr std::string_view kConfigFolderCreated = "Config sub-folder created\n";
inline constexpr std::string_view kRootPathFailed = "FAILED: unable to create root path\n";
inline constexpr std::string_view kRootPathCreated = "Root path folder created\n";
inline constexpr std::string_view kCopyDefaultsFailed =
    "FAILED: unable to copy default configuration\n";
inline constexpr std::string_view kDefaultsCopied = "Default configuration copied\n";
inline constexpr std::string_view kUpdateXmlFailed = "FAILED: unable to update XML configuration\n";
inline constexpr std::string_view kXmlUpdated = "XML configuration updated\n";
inline constexpr std::string_view kCompleted = "Installation succesfully completed!\n";
inline constexpr std::string_view kIdentityFailed =
    "FAILED: unable to make the server's identity\n";
inline constexpr std::string_view kIdentityMade = "Server identity made\n";
// The start of the hint with the global key, and the one after it (then the fingerprint).
inline constexpr std::string_view kKeyHintStart = "Every client needs this global key: ";
inline constexpr std::string_view kIdentityHint =
    "and this server identity (QuillboxSetup --client --server-identity): ";
inline constexpr std::string_view kInstallationDone = "Installation done \n";

// Stands in for a real name or e-mail address left empty.
inline constexpr std::string_view kEmpty = "empty";

}  // namespace quillbox::setup::texts
