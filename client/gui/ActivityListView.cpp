#include "client/gui/ActivityListView.h"

#include <QHeaderView>
#include <algorithm>

namespace quillbox::client {
namespace {

constexpr int kPathRole = Qt::UserRole + 1;

}  // namespace

ActivityListView::ActivityListView(QWidget* parent) : QTreeWidget(parent) {
    setObjectName("Activity");
    setColumnCount(4);
    setHeaderLabels({"Time", "Project", "What", "File"});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        emit OpenFolderOf(item->data(0, kPathRole).toString());
    });
}

void ActivityListView::ShowEntries(std::vector<ProjectActivityEntry> entries) {
    // Times sort as text; within one second the later number is the later entry.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        if (a.entry.time != b.entry.time) {
            return a.entry.time > b.entry.time;
        }
        if (a.project != b.project) {
            return a.project < b.project;
        }
        return a.entry.number > b.entry.number;
    });
    if (entries.size() > kShown) {
        entries.resize(kShown);
    }
    clear();
    for (const auto& [project, e] : entries) {
        auto* item = new QTreeWidgetItem(this);
        item->setText(0, QString::fromStdString(e.time));
        item->setText(1, QString::fromStdString(project));
        item->setText(2, QString::fromStdString(std::string(ActivityWord(e.kind))));
        item->setText(3, QString::fromStdString(e.path));
        item->setData(0, kPathRole, QString::fromStdString(e.path));
        const QString tip =
            QString::fromStdString(e.note.empty() ? e.path : e.note) + "\nClick to open its folder";
        for (int c = 0; c < 4; ++c) {
            item->setToolTip(c, tip);
        }
        if (e.kind == ActivityKind::Conflict) {
            for (int c = 0; c < 4; ++c) {
                item->setForeground(c, QColor(0xb2, 0x6a, 0x00));
            }
        }
    }
}

QString ActivityListView::PathAt(int row) const {
    QTreeWidgetItem* item = topLevelItem(row);
    return item != nullptr ? item->data(0, kPathRole).toString() : QString();
}

}  // namespace quillbox::client
