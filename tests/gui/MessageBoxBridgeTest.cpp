#include <gtest/gtest.h>

#include <QTest>
#include <atomic>
#include <thread>

#include "common/gui/MessageBoxBridge.h"
#include "gui/ScriptedMessages.h"
#include "platform/MessageBox.h"
#include "support/RecordedBoxes.h"

namespace quillbox::gui {
namespace {

TEST(MessageBoxBridgeTest, ACoreThreadWaitsForTheBoxOnTheGuiThread) {
    test::RecordedBoxes before;
    test::ScriptedMessages messages;
    {
        MessageBoxBridge bridge(nullptr, messages, "Quillbox - Server");
        std::atomic<bool> returned{false};
        std::thread core([&] {
            platform::ShowMessageBox("Fehler beim Öffnen");
            returned = true;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
        core.join();
        platform::ShowMessageBox("from the GUI thread");  // at once, no deadlock
        ASSERT_EQ(messages.Boxes().size(), 2u);
        EXPECT_EQ(messages.Boxes()[0].title, "Quillbox - Server");
        EXPECT_EQ(messages.Texts(), QStringList({"Fehler beim Öffnen", "from the GUI thread"}));
    }
    platform::ShowMessageBox("after the bridge");
    EXPECT_EQ(before.Texts(), std::vector<std::string>{"after the bridge"});
}

}  // namespace
}  // namespace quillbox::gui
