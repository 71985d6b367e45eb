#include "client/ClientView.h"

#include <gtest/gtest.h>

#include "support/FakeClock.h"

namespace quillbox::client {
namespace {

TEST(StderrClientViewTest, ARepeatedInformationBalloonPrintsOncePerSecond) {
    test::FakeClock clock;
    clock.SetMonotonicMs(5000);
    StderrClientView view(nullptr, clock);
    const std::string received = "Received new / updated files from server";

    testing::internal::CaptureStderr();
    view.ShowBalloon(received, BalloonIcon::Information, 10);
    clock.SetMonotonicMs(5999);
    view.ShowBalloon(received, BalloonIcon::Information, 10);  // left out
    view.ShowBalloon("other", BalloonIcon::Information, 10);
    view.ShowBalloon(received, BalloonIcon::Information, 10);  // not a repeat of "other"
    clock.SetMonotonicMs(6998);
    view.ShowBalloon(received, BalloonIcon::Information, 10);  // left out
    clock.SetMonotonicMs(6999);
    view.ShowBalloon(received, BalloonIcon::Information, 10);
    view.ShowBalloon("failed", BalloonIcon::Error, 10);
    view.ShowBalloon("failed", BalloonIcon::Error, 10);  // errors are never left out
    const std::string info = "Quillbox - Client [information]: ";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              info + received + "\n" + info + "other\n" + info + received + "\n" + info + received +
                  "\n" + "Quillbox - Client [error]: failed\n" +
                  "Quillbox - Client [error]: failed\n");
}

}  // namespace
}  // namespace quillbox::client
