// The client window's list of projects: one row per project with its state, last
// synchronisation, the file under way and a progress bar, the last error, the files sent,
// received and deleted, and its "Open folder" and "Pause"/"Resume" buttons. Shows what it is
// given (ProjectRow); the buttons only signal. GUI thread only.
#pragma once

#include <QTableWidget>
#include <vector>

#include "client/status/ProjectRow.h"

class QProgressBar;
class QPushButton;

namespace quillbox::client {

class ProjectListView : public QTableWidget {
    Q_OBJECT

  public:
    enum Column {
        Project,
        State,
        Actions,
        LastSync,
        UnderWay,
        Progress,
        Sent,
        Received,
        Deleted,
        LastError,
        ColumnCount
    };

    explicit ProjectListView(QWidget* parent = nullptr);

    // One row per entry, in this order; rows are kept while the projects stay the same.
    void ShowRows(const std::vector<ProjectRow>& rows);
    const std::vector<ProjectRow>& Rows() const { return rows_; }
    QProgressBar* ProgressOf(int row) const;
    QPushButton* OpenButtonOf(int row) const;
    QPushButton* PauseButtonOf(int row) const;

  signals:
    void OpenFolderClicked(int row);
    void PauseClicked(int row);  // pauses a running project, resumes a paused one

  private:
    void MakeRow(int row, const QString& project);
    void SetText(int row, int column, const QString& text);

    std::vector<ProjectRow> rows_;
};

}  // namespace quillbox::client
