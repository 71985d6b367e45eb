#include "client/gui/ProjectListView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>

namespace quillbox::client {
namespace {

QColor StateColour(RowState state) {
    switch (state) {
        case RowState::UpToDate:
            return QColor(0x2e, 0x7d, 0x32);
        case RowState::Synchronising:
            return QColor(0x1f, 0x5f, 0xb1);
        case RowState::Failed:
            return QColor(0xc6, 0x28, 0x28);
        case RowState::Offline:
            return QColor(0x61, 0x61, 0x61);
        case RowState::Paused:
            return QColor(0xb2, 0x6a, 0x00);
        case RowState::NotYet:
            break;
    }
    return QColor(0x42, 0x42, 0x42);
}

}  // namespace

ProjectListView::ProjectListView(QWidget* parent) : QTableWidget(0, ColumnCount, parent) {
    setObjectName("Projects");
    setHorizontalHeaderLabels({"Project", "State", "", "Last synchronisation", "File under way",
                               "Progress", "Sent", "Received", "Deleted", "Last error"});
    verticalHeader()->hide();
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setWordWrap(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(LastError, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(UnderWay, QHeaderView::Interactive);
    horizontalHeader()->setSectionResizeMode(Progress, QHeaderView::Interactive);
    setColumnWidth(UnderWay, 160);
    setColumnWidth(Progress, 90);
}

QProgressBar* ProjectListView::ProgressOf(int row) const {
    return qobject_cast<QProgressBar*>(cellWidget(row, Progress));
}

QPushButton* ProjectListView::OpenButtonOf(int row) const {
    QWidget* cell = cellWidget(row, Actions);
    return cell != nullptr ? cell->findChild<QPushButton*>("OpenFolder") : nullptr;
}

QPushButton* ProjectListView::PauseButtonOf(int row) const {
    QWidget* cell = cellWidget(row, Actions);
    return cell != nullptr ? cell->findChild<QPushButton*>("Pause") : nullptr;
}

void ProjectListView::MakeRow(int row, const QString& project) {
    for (int c = 0; c < ColumnCount; ++c) {
        setItem(row, c, new QTableWidgetItem);
    }
    item(row, Project)->setText(project);
    for (int c : {Sent, Received, Deleted}) {
        item(row, c)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    auto* bar = new QProgressBar;
    bar->setObjectName("Progress:" + project);
    bar->setRange(0, 100);
    bar->setMaximumHeight(18);
    setCellWidget(row, Progress, bar);
    auto* actions = new QWidget;
    actions->setObjectName("Actions:" + project);
    auto* layout = new QHBoxLayout(actions);
    layout->setContentsMargins(2, 0, 2, 0);
    auto* open = new QPushButton("Open folder", actions);
    open->setObjectName("OpenFolder");
    open->setAutoDefault(false);
    auto* pause = new QPushButton("Pause", actions);
    pause->setObjectName("Pause");
    pause->setAutoDefault(false);
    layout->addWidget(open);
    layout->addWidget(pause);
    // The row is looked up when clicked: rows may be rebuilt in between.
    connect(open, &QPushButton::clicked, this, [this, project] {
        for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
            if (QString::fromStdString(rows_[r].project) == project) {
                emit OpenFolderClicked(r);
            }
        }
    });
    connect(pause, &QPushButton::clicked, this, [this, project] {
        for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
            if (QString::fromStdString(rows_[r].project) == project) {
                emit PauseClicked(r);
            }
        }
    });
    setCellWidget(row, Actions, actions);
}

void ProjectListView::SetText(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (cell->text() != text) {
        cell->setText(text);
        cell->setToolTip(text);
    }
}

void ProjectListView::ShowRows(const std::vector<ProjectRow>& rows) {
    bool same = rows.size() == rows_.size();
    for (std::size_t i = 0; same && i < rows.size(); ++i) {
        same = rows[i].project == rows_[i].project;
    }
    if (!same) {
        setRowCount(0);
        setRowCount(static_cast<int>(rows.size()));
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            MakeRow(r, QString::fromStdString(rows[r].project));
        }
    }
    rows_ = rows;
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const ProjectRow& row = rows[r];
        SetText(r, State, QString::fromStdString(row.stateText));
        item(r, State)->setForeground(StateColour(row.state));
        SetText(r, LastSync, QString::fromStdString(row.lastSync));
        SetText(r, UnderWay, QString::fromStdString(row.file));
        SetText(r, LastError, QString::fromStdString(row.lastError));
        SetText(r, Sent, QString::number(row.counts.sent));
        SetText(r, Received, QString::number(row.counts.received));
        SetText(r, Deleted, QString::number(row.counts.deleted));
        QProgressBar* bar = ProgressOf(r);
        if (row.state != RowState::Synchronising) {
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setFormat("");
        } else if (row.percent < 0) {
            bar->setRange(0, 0);  // busy, with nothing to measure
        } else {
            bar->setRange(0, 100);
            bar->setValue(row.percent);
            bar->setFormat("%p%");
        }
        PauseButtonOf(r)->setText(row.paused ? "Resume" : "Pause");
    }
}

}  // namespace quillbox::client
