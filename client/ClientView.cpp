#include "client/ClientView.h"

#include <cstdio>

namespace quillbox::client {

void StderrClientView::ShowBalloon(const std::string& text, BalloonIcon icon, int) {
    std::fprintf(stderr, "Quillbox - Client [%s]: %s\n",
                 icon == BalloonIcon::Error ? "error" : "information", text.c_str());
}

void StderrClientView::ShowMessage(const std::string& text) {
    std::fprintf(stderr, "Quillbox - Client: %s\n", text.c_str());
}

bool StderrClientView::AskYesNo(const std::string& question) {
    std::fprintf(stderr, "Quillbox - Client: %s Yes\n", question.c_str());
    return true;
}

}  // namespace quillbox::client
