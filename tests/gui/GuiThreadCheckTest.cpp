#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "gui/ScriptedMessages.h"

namespace quillbox::test {
namespace {

TEST(GuiThreadCheckTest, ABoxOffTheGuiThreadFailsTheTest) {
    ScriptedMessages messages;
    messages.ShowMessage(nullptr, "t", "on the GUI thread", gui::MessagePresenter::Kind::Warning);
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            std::thread worker([&messages] { messages.AskYesNo(nullptr, "t", "from a worker"); });
            worker.join();
        },
        "a box opened off the GUI thread: from a worker");
}

}  // namespace
}  // namespace quillbox::test
