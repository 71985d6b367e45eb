// The client window's view of its projects, fed by the files --status reads: a state change
// turns into the tray's icon and tooltip, the project's row and its progress bar; Pause and
// Resume change the pause file (read back by a window started later) and the tray; a new
// conflict gets a balloon naming the file and the other copy, an old one none; the buttons and
// the activity list open the folders.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

#include "client/ClientFolders.h"
#include "client/gui/ActivityListView.h"
#include "client/gui/ClientMainDialog.h"
#include "client/gui/ProjectListView.h"
#include "client/status/PauseState.h"
#include "client/status/RecentActivity.h"
#include "client/status/StatusFile.h"
#include "gui/FakeGuiClock.h"
#include "gui/ScriptedMessages.h"
#include "support/FakeClock.h"
#include "support/TempDir.h"

namespace quillbox::client {
namespace {

QString BalloonText(gui::BalloonMessage& balloon) {
    return balloon.IsOpen() ? balloon.Window()->findChild<QLabel*>("BalloonText")->text()
                            : QString();
}

class ClientStateViewTest : public ::testing::Test {
  protected:
    ClientStateViewTest() {
        std::filesystem::create_directories("Config");
        projects_ = {{"Handbook", "anna", dir_ / "handbook"}, {"Drawings", "anna", dir_ / "dr"}};
    }
    void WriteStatus(const ProjectStatus& s) {
        ASSERT_TRUE(StatusFile(ClientFolders{}.StatusPath(s.project), clock_).Write(s));
    }
    static ProjectStatus UpToDate(const char* project) {
        ProjectStatus s;
        s.project = project;
        s.lastStart = "2024-05-01 12:00:00";
        s.lastEnd = "2024-05-01 12:00:04";
        s.lastOutcome = "succeeded";
        s.lastCounts = {2, 5, 1};
        return s;
    }
    std::unique_ptr<ClientMainDialog> Dialog() {
        auto dialog = std::make_unique<ClientMainDialog>(true, messages_, guiClock_);
        dialog->SetUrlOpener([this](const QUrl& url) { opened_ << url.toLocalFile(); });
        dialog->StartInTray();
        dialog->SetProjectList(projects_);
        return dialog;
    }

    test::TempDir dir_;
    test::ScopedWorkdir workdir_{dir_.path()};
    test::ScriptedMessages messages_;
    test::FakeGuiClock guiClock_;
    test::FakeClock clock_;
    std::vector<ProjectChoice> projects_;
    QStringList opened_;
};

TEST_F(ClientStateViewTest, AStateChangeTurnsIntoIconTooltipRowAndProgress) {
    WriteStatus(UpToDate("Handbook"));
    WriteStatus(UpToDate("Drawings"));
    auto dialog = Dialog();
    ProjectListView& list = dialog->ProjectList();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(dialog->ShownTrayState(), TrayState::UpToDate);
    EXPECT_EQ(dialog->TrayToolTip(), "Quillbox - Client: up to date, 2024-05-01 12:00:04");
    EXPECT_EQ(list.item(0, ProjectListView::Project)->text(), "Handbook");
    EXPECT_EQ(list.item(0, ProjectListView::State)->text(), "up to date");
    EXPECT_EQ(list.item(0, ProjectListView::LastSync)->text(), "2024-05-01 12:00:04");
    EXPECT_EQ(list.item(0, ProjectListView::Received)->text(), "5");
    const qint64 upToDateIcon = dialog->TrayIcon()->icon().cacheKey();

    ProjectStatus busy = UpToDate("Handbook");
    busy.state = ProjectState::Transferring;
    busy.file = "Docs\\manual.pdf";
    busy.bytesDone = 600;
    busy.bytesTotal = 1000;
    busy.counts = {0, 3, 0};
    WriteStatus(busy);
    dialog->RefreshState();
    EXPECT_EQ(dialog->ShownTrayState(), TrayState::Synchronising);
    EXPECT_EQ(dialog->TrayToolTip(), "Quillbox - Client: synchronising Handbook (60%)");
    EXPECT_NE(dialog->TrayIcon()->icon().cacheKey(), upToDateIcon);
    EXPECT_EQ(list.item(0, ProjectListView::State)->text(), "synchronising (transferring)");
    EXPECT_EQ(list.item(0, ProjectListView::UnderWay)->text(), "Docs\\manual.pdf");
    EXPECT_EQ(list.item(0, ProjectListView::Received)->text(), "3");
    EXPECT_EQ(list.ProgressOf(0)->value(), 60);
    EXPECT_EQ(list.ProgressOf(1)->value(), 0);

    ProjectStatus offline = UpToDate("Handbook");
    offline.lastOutcome = "failed";
    offline.lastEnd = "2024-05-01 12:10:00";
    offline.lastFailure =
        "no log-in on the server (Network: unable to connect to server for project Handbook)";
    offline.unreachable = true;
    WriteStatus(offline);
    dialog->RefreshState();
    EXPECT_EQ(dialog->ShownTrayState(), TrayState::Offline);
    EXPECT_EQ(dialog->TrayToolTip(),
              "Quillbox - Client: server not reachable at 2024-05-01 12:10:00");
    EXPECT_EQ(list.item(0, ProjectListView::State)->text(), "offline: server not reachable");
    EXPECT_EQ(list.item(0, ProjectListView::LastError)->text(),
              QString::fromStdString(offline.lastFailure));
    EXPECT_EQ(list.item(0, ProjectListView::UnderWay)->text(), "");
}

TEST_F(ClientStateViewTest, PauseAndResumeAreKeptAndReadBackByALaterWindow) {
    WriteStatus(UpToDate("Handbook"));
    WriteStatus(UpToDate("Drawings"));
    const std::string pausePath = PauseState::PathIn(ClientFolders{});
    {
        auto dialog = Dialog();
        QPushButton* pause = dialog->ProjectList().PauseButtonOf(1);
        ASSERT_NE(pause, nullptr);
        EXPECT_EQ(pause->text(), "Pause");
        QTest::mouseClick(pause, Qt::LeftButton);
        EXPECT_TRUE(PauseState::Read(pausePath).IsPaused("Drawings"));
        EXPECT_FALSE(PauseState::Read(pausePath).IsPaused("Handbook"));
        EXPECT_EQ(dialog->ProjectList().PauseButtonOf(1)->text(), "Resume");
        EXPECT_EQ(dialog->ProjectList().item(1, ProjectListView::State)->text(), "paused");
        EXPECT_EQ(dialog->TrayToolTip(),
                  "Quillbox - Client: up to date, 2024-05-01 12:00:04 (1 paused)");
        QTest::mouseClick(dialog->findChild<QPushButton*>("Command32776"), Qt::LeftButton);
        EXPECT_EQ(dialog->ShownTrayState(), TrayState::Paused);
        EXPECT_EQ(dialog->TrayToolTip(), "Quillbox - Client: paused");
    }
    // A restart: the pause is read back from its file.
    auto dialog = Dialog();
    EXPECT_EQ(dialog->ShownTrayState(), TrayState::Paused);
    EXPECT_EQ(dialog->ProjectList().PauseButtonOf(0)->text(), "Resume");
    QTest::mouseClick(dialog->ProjectList().PauseButtonOf(0), Qt::LeftButton);
    EXPECT_FALSE(PauseState::Read(pausePath).IsPaused("Handbook"));
    EXPECT_TRUE(PauseState::Read(pausePath).IsPaused("Drawings"));
    QTest::mouseClick(dialog->findChild<QPushButton*>("Command32777"), Qt::LeftButton);
    EXPECT_EQ(PauseState::Read(pausePath), PauseState{});
    EXPECT_EQ(dialog->ShownTrayState(), TrayState::UpToDate);
}

TEST_F(ClientStateViewTest, ANewConflictGetsItsBalloonAndTheListOpensFolders) {
    WriteStatus(UpToDate("Handbook"));
    const std::string activityPath = ClientFolders{}.ActivityPath("Handbook");
    RecentActivity activity;
    ActivityEntry old;
    old.time = "2024-05-01 11:00:00";
    old.kind = ActivityKind::Conflict;
    old.file = "Docs\\old.txt";
    old.path = dir_ / "handbook/Docs/old.txt";
    old.note = "an old conflict";
    activity.Add(old);
    ASSERT_TRUE(activity.Write(activityPath));
    auto dialog = Dialog();
    // What the file held before the window looked is not news.
    EXPECT_FALSE(dialog->Balloon().IsOpen());

    ActivityEntry received;
    received.time = "2024-05-01 12:00:01";
    received.kind = ActivityKind::Received;
    received.file = "Docs\\new.txt";
    received.path = dir_ / "handbook/Docs/new.txt";
    activity.Add(received);
    ActivityEntry conflict = old;
    conflict.time = "2024-05-01 12:00:02";
    conflict.file = "Docs\\plan.txt";
    conflict.path = dir_ / "handbook/Docs/plan.txt";
    conflict.note = conflict.path +
                    " was changed here and on the server; the server's newer copy replaced it, "
                    "and the local copy is kept as " +
                    dir_ / "Versions/Handbook/Docs/plan.txt" + ".";
    activity.Add(conflict);
    ASSERT_TRUE(activity.Write(activityPath));
    dialog->RefreshState();
    EXPECT_EQ(BalloonText(dialog->Balloon()),
              QString::fromStdString("Conflict in project Handbook: " + conflict.note));
    dialog->Balloon().Close();
    dialog->RefreshState();
    EXPECT_FALSE(dialog->Balloon().IsOpen());  // told once

    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    ActivityListView& list = dialog->ActivityList();
    ASSERT_EQ(list.topLevelItemCount(), 3);
    EXPECT_EQ(list.topLevelItem(0)->text(2), "conflict");
    EXPECT_EQ(list.topLevelItem(1)->text(2), "received");
    EXPECT_EQ(list.topLevelItem(1)->text(0), "2024-05-01 12:00:01");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                      list.visualItemRect(list.topLevelItem(1)).center());
    QTest::mouseClick(dialog->ProjectList().OpenButtonOf(1), Qt::LeftButton);
    EXPECT_EQ(opened_, QStringList({QString::fromStdString(dir_ / "handbook/Docs"),
                                    QString::fromStdString(dir_ / "dr")}));
}

}  // namespace
}  // namespace quillbox::client
