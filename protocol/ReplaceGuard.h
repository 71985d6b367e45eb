// Told just before a completed download replaces a local file that exists, and afterwards: the
// place where what the server's content replaces can be kept. A refusal leaves the local file
// as it is and fails the download. Called on the thread that runs the session.
#pragma once

#include <string>

namespace quillbox::protocol {

class ReplaceGuard {
  public:
    virtual ~ReplaceGuard() = default;
    // folder and file as the scan results name them; path: the local file.
    virtual bool BeforeReplace(const std::string& folder, const std::string& file,
                               const std::string& path) = 0;
    virtual void AfterReplace(bool replaced) = 0;
};

}  // namespace quillbox::protocol
