// The client window's recent activity: the last files sent, received, deleted and in conflict
// of every project, newest first, with their times; a click on one asks for its folder to be
// opened. GUI thread only.
#pragma once

#include <QTreeWidget>
#include <string>
#include <vector>

#include "client/status/RecentActivity.h"

namespace quillbox::client {

struct ProjectActivityEntry {
    std::string project;
    ActivityEntry entry;
};

class ActivityListView : public QTreeWidget {
    Q_OBJECT

  public:
    static constexpr int kShown = 100;

    explicit ActivityListView(QWidget* parent = nullptr);

    // Entries of every project, in any order: shown newest first, at most kShown.
    void ShowEntries(std::vector<ProjectActivityEntry> entries);
    // The real path of the shown entry at row.
    QString PathAt(int row) const;

  signals:
    // The folder that holds path should be opened.
    void OpenFolderOf(const QString& path);
};

}  // namespace quillbox::client
