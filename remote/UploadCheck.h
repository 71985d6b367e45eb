// What the server will do with an XML file before it is uploaded: a server configuration
// replaces the server's projects, a rights file the rights of some folders of one project, and
// anything else is ignored. Files the server would ignore (or that would leave it without a
// project) are refused with the reason, so that an upload reported as sent also takes effect.
// Pure; any thread.
#pragma once

#include <string>
#include <vector>

namespace quillbox::remote {

struct UploadCheck {
    bool sendable = false;
    std::vector<std::string> lines;  // what the server will do, or why the file is refused
};

UploadCheck CheckUpload(const std::string& path);

}  // namespace quillbox::remote
