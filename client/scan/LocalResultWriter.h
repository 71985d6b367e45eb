// Writes the client's own scan result (".\Config\Scanresult_%s.xml"): the folder and file
// elements of an index, with what the synchronisation changed applied when given. Replaces the
// file only once it is complete. Any thread, one file at a time.
#pragma once

#include <string>

#include "client/scan/LocalChanges.h"
#include "client/scan/ScanResultIndex.h"

namespace quillbox::client {

// False (and the file as it was) when it cannot be written.
bool WriteLocalResult(const std::string& path, const ScanResultIndex& result,
                      const LocalChanges* changes = nullptr);

}  // namespace quillbox::client
