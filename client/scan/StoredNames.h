// Which names a project's stored results (its local result, the server's listing, both with
// their ".old", and the sent steps) may hold: the old wire's, or the UTF-8 names of the own
// protocol. The marker Config\Names_%s.txt (project) says UTF-8; without it the results hold only
// what the old wire carries, as before there were UTF-8 names. A cycle that carries fewer names
// than are stored reads the stored results narrowed to its own, so that a name it cannot carry
// is seen on neither side: never fetched, sent or taken for a deletion. Used by a project's
// worker thread.
#pragma once

#include <string_view>
#include <vector>

#include "client/ClientFolders.h"
#include "client/scan/ScanResultIndex.h"
#include "client/sync/SentSteps.h"
#include "protocol/NameRule.h"

namespace quillbox::client {

// Config\Names_%s.txt
std::string StoredNamesPath(const ClientFolders& folders, std::string_view project);
// The widest names the stored results may hold.
protocol::NameRule StoredNames(const ClientFolders& folders, std::string_view project);
// Notes that the stored results hold names of rule (UTF-8: the marker is written before such a
// result is stored; the old wire's: removed once no stored result holds more). False when the
// marker could not be written or removed.
bool NoteStoredNames(const ClientFolders& folders, std::string_view project,
                     protocol::NameRule names);

// A copy of result holding only the folders and files whose names travel under names.
ScanResultIndex NarrowedTo(const ScanResultIndex& result, protocol::NameRule names,
                           ScanResultIndex::Lookups lookups);
// The steps whose names travel under names.
std::vector<SentStep> NarrowedTo(std::vector<SentStep> steps, protocol::NameRule names);

}  // namespace quillbox::client
