#include "client/ClientView.h"

#include <cstdio>
#include <utility>

#include "common/log/StderrConsole.h"

namespace quillbox::client {

void StderrClientView::Line(const std::string& text) {
    if (console_ != nullptr) {
        console_->Line(text);
    } else {
        std::fprintf(stderr, "%s\n", text.c_str());
    }
}

void StderrClientView::ShowBalloon(const std::string& text, BalloonIcon icon, int) {
    constexpr std::int64_t kRepeatAfterMs = 1000;
    std::string line = std::string("Quillbox - Client [") +
                       (icon == BalloonIcon::Error ? "error" : "information") + "]: " + text;
    const std::int64_t now = clock_.MonotonicMs();
    if (icon == BalloonIcon::Information && line == lastBalloon_ &&
        now - lastBalloonMs_ < kRepeatAfterMs) {
        return;
    }
    Line(line);
    lastBalloon_ = std::move(line);
    lastBalloonMs_ = now;
}

void StderrClientView::ShowMessage(const std::string& text) {
    Line("Quillbox - Client: " + text);
}

bool StderrClientView::AskYesNo(const std::string& question) {
    Line("Quillbox - Client: " + question + " Yes");
    return true;
}

bool StderrClientView::ShowProgress(const std::string& text) {
    return console_ != nullptr && console_->Live(text);
}

}  // namespace quillbox::client
