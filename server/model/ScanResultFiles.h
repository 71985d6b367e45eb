// Names of the files that the project modules form from project and user names. Pure functions,
// any thread. Names are made safe first, so that no name can reach into another folder.
#pragma once

#include <string>
#include <string_view>

#include "server/model/ServerPaths.h"

namespace quillbox::server {

// "<config>\Scanresult_%s_%s.xml" (project, user): a user's current scan result.
std::string ScanResultPath(const ServerPaths& folders, std::string_view project,
                           std::string_view user);
// The same with ".old": the result of the scan before.
std::string ScanResultOldPath(const ServerPaths& folders, std::string_view project,
                              std::string_view user);
// "<config>\Utf8\Scanresult_%s_%s.xml": the same scan's result with every name in UTF-8, for
// the clients of the own protocol that speak UTF-8 names. Its folder is made by the scan.
std::string Utf8ScanResultPath(const ServerPaths& folders, std::string_view project,
                               std::string_view user);
std::string Utf8ScanResultFolder(const ServerPaths& folders);
// "<temp>\%s_%s_%d.zip" (project, user, connection slot): a connection's transfer archive.
std::string ConnectionArchivePath(const ServerPaths& folders, std::string_view project,
                                  std::string_view user, int slot);

}  // namespace quillbox::server
