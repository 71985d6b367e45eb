#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbox::platform {
namespace {

TEST(MessageBoxTest, HandlerReceivesTheTextAndCanBeRestored) {
    std::vector<std::string> shown;
    MessageBoxHandler previous =
        SetMessageBoxHandler([&](const std::string& text) { shown.push_back(text); });
    ShowMessageBox("'Ungültiger Pfad' beim Zugriff auf die Datei 'x'");
    ShowMessageBox("second");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "'Ungültiger Pfad' beim Zugriff auf die Datei 'x'");
    EXPECT_EQ(shown[1], "second");

    MessageBoxHandler ours = SetMessageBoxHandler(previous);
    ASSERT_TRUE(ours);
    ShowMessageBox("not ours");
    EXPECT_EQ(shown.size(), 2u);
}

TEST(MessageBoxTest, WithoutHandlerTheTextGoesToStderr) {
    MessageBoxHandler previous = SetMessageBoxHandler({});
    testing::internal::CaptureStderr();
    ShowMessageBox("Speichermedium voll");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Speichermedium voll\n");
    SetMessageBoxHandler(previous);
}

TEST(MessageBoxTest, HandlerMayShowAnotherBox) {
    int depth = 0;
    MessageBoxHandler previous = SetMessageBoxHandler([&](const std::string& text) {
        ++depth;
        if (text == "outer") {
            ShowMessageBox("inner");  // must not deadlock on the handler's lock
        }
    });
    ShowMessageBox("outer");
    EXPECT_EQ(depth, 2);
    SetMessageBoxHandler(previous);
}

}  // namespace
}  // namespace quillbox::platform
