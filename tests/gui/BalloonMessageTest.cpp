#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "common/gui/BalloonMessage.h"
#include "gui/FakeGuiClock.h"

namespace quillbox::gui {
namespace {

class BalloonMessageTest : public ::testing::Test {
  protected:
    BalloonMessageTest() {
        auto* layout = new QVBoxLayout(&owner_);
        edit_ = new QLineEdit(&owner_);
        layout->addWidget(edit_);
        owner_.show();
        edit_->setFocus();
    }

    QString Label(const char* name) const {
        return balloon_.Window()->findChild<QLabel*>(name)->text();
    }

    QDialog owner_;
    QLineEdit* edit_;
    test::FakeGuiClock clock_;
    BalloonMessage balloon_{&owner_, "Quillbox - client", clock_};
};

TEST_F(BalloonMessageTest, ShowsTitleIconAndTextAndClosesAfterItsLifetime) {
    balloon_.ShowBalloonMessage("Received new / updated files from server", 10,
                                BalloonMessage::Icon::Information);
    ASSERT_TRUE(balloon_.IsOpen());
    EXPECT_TRUE(balloon_.Window()->isVisible());
    EXPECT_EQ(Label("BalloonTitle"), "Quillbox - client");
    EXPECT_EQ(Label("BalloonText"), "Received new / updated files from server");
    EXPECT_EQ(balloon_.Window()->findChild<QLabel*>("BalloonIcon")->property("iconKind"),
              "information");
    clock_.Advance(9999);
    EXPECT_TRUE(balloon_.IsOpen());
    clock_.Advance(1);
    EXPECT_FALSE(balloon_.IsOpen());
}

TEST_F(BalloonMessageTest, EscapeClosesItAtOnceAndIsSwallowed) {
    bool rejected = false;
    QObject::connect(&owner_, &QDialog::rejected, [&] { rejected = true; });
    balloon_.ShowBalloonMessage("Error on socket re-initialisation!", 10,
                                BalloonMessage::Icon::Error);
    EXPECT_EQ(balloon_.Window()->findChild<QLabel*>("BalloonIcon")->property("iconKind"), "error");
    QTest::keyClick(edit_, Qt::Key_Escape);
    EXPECT_FALSE(balloon_.IsOpen());
    EXPECT_FALSE(rejected);  // the dialog never saw the Escape
    EXPECT_EQ(clock_.Pending(), 0u);
}

TEST_F(BalloonMessageTest, OtherKeysAndClicksCloseItAndGoOn) {
    balloon_.ShowBalloonMessage("one", 10, BalloonMessage::Icon::Information);
    QTest::keyClick(edit_, Qt::Key_Shift);  // a modifier alone changes nothing
    EXPECT_TRUE(balloon_.IsOpen());
    QTest::keyClick(edit_, Qt::Key_A);
    EXPECT_FALSE(balloon_.IsOpen());
    EXPECT_EQ(edit_->text(), "a");

    balloon_.ShowBalloonMessage("two", 10, BalloonMessage::Icon::Information);
    QTest::mouseClick(edit_, Qt::LeftButton);
    EXPECT_FALSE(balloon_.IsOpen());

    balloon_.ShowBalloonMessage("three", 0, BalloonMessage::Icon::Information);
    EXPECT_EQ(clock_.Pending(), 0u);  // no lifetime
    QTest::mouseClick(balloon_.Window()->findChild<QWidget*>("BalloonClose"), Qt::LeftButton);
    EXPECT_FALSE(balloon_.IsOpen());
}

TEST_F(BalloonMessageTest, ANewMessageReplacesTheOpenOneAndLongTextsAreCut) {
    balloon_.ShowBalloonMessage("first", 10, BalloonMessage::Icon::Information);
    QWidget* first = balloon_.Window();
    clock_.Advance(5000);
    balloon_.ShowBalloonMessage(QString(5000, 'x'), 10, BalloonMessage::Icon::Error);
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(clock_.Pending(), 1u);
    EXPECT_EQ(Label("BalloonText").size(), BalloonMessage::kMaxTextLength);
    clock_.Advance(5000);  // the first one's lifetime is over, the second's is not
    EXPECT_TRUE(balloon_.IsOpen());
    clock_.Advance(5000);
    EXPECT_FALSE(balloon_.IsOpen());
}

}  // namespace
}  // namespace quillbox::gui
