// The marker file "~QuillboxRoot" that a project's root holds from its first synchronisation
// on, and the record in the client's working folder that the project has been synchronised.
// A root that exists without its marker although the record is there is taken for a disk that
// is not mounted, or a folder replaced or emptied behind the client's back: its cycle does
// nothing, so that the files it lacks are never taken for deletions. A root that was never
// synchronised has no marker to lose. On the project's worker thread.
#pragma once

#include <functional>
#include <string>

#include "client/ClientFolders.h"
#include "client/ClientProject.h"
#include "common/log/LogEntry.h"

namespace quillbox::client {

class RootMarker {
  public:
    // A "~" name: never scanned, transferred or deleted by the synchronisation.
    static constexpr const char* kFileName = "~QuillboxRoot";

    // notice, when given, is told a short text for a balloon whenever a refusal is reported.
    using Notice = std::function<void(const std::string& text)>;
    RootMarker(const ClientProject& project, ClientFolders folders, LogTarget log,
               Notice notice = {});

    // False when the project has been synchronised and its root exists but lacks the marker;
    // an Error then says why and how to confirm the root (once, until a check passes again).
    // True otherwise: a missing or unreadable root is left to the scan, which reports it.
    bool Check();
    // After a cycle that synchronised: the marker in the root when it is missing, then the
    // record. Without a marker there is no record either, so that no later cycle is refused
    // for a marker that could never be written (a Warning says so, once).
    void Confirm();

    std::string MarkerPath() const;

  private:
    bool WriteMarker(const std::string& path) const;
    bool WriteRecord(const std::string& path) const;
    std::string RecordedRoot(const std::string& record) const;

    const ClientProject& project_;
    ClientFolders folders_;
    LogTarget log_;
    Notice notice_;
    bool refusalReported_ = false;
    bool markerFailureReported_ = false;
};

}  // namespace quillbox::client
