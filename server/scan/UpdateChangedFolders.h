// The update of a project's results from the folders that changed since the last publication:
// only those folders are read again (and the subtrees of folders that came), the rights scan
// follows new folders and changed rights files below them, and the results are published from
// the tree as a full walk would have written them. Project thread only.
#pragma once

namespace quillbox::server {

class ProjectScanner;
class TreeChanges;

enum class UpdateOutcome {
    Published,  // the results were written again
    Unchanged,  // nothing the results show changed; they stay as they are
    NeedsWalk,  // no tree yet, or the root cannot be read: a full walk must decide
};

UpdateOutcome UpdateChangedFolders(ProjectScanner& scanner, const TreeChanges& changes);

}  // namespace quillbox::server
