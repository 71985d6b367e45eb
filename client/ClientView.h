// What the client core tells its front end: balloons, message boxes and the shutdown question.
// Called on the core thread; a GUI implementation marshals onto its own thread and blocks the
// core until a box is answered. Headless uses StderrClientView.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace quillbox {
class StderrConsole;
}

namespace quillbox::client {

enum class BalloonIcon { Information, Error };

// One entry of the change-password dialog's list.
struct ProjectChoice {
    std::string projectName;
    std::string userName;
    std::string rootPath;  // the local folder, for "Open folder"
};

class ClientView {
  public:
    static constexpr int kBalloonSeconds = 10;

    virtual ~ClientView() = default;
    virtual void ShowBalloon(const std::string& text, BalloonIcon icon, int seconds) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // True only for Yes.
    virtual bool AskYesNo(const std::string& question) = 0;
    // The progress of a large transfer as one updating line; an empty text ends it. False when
    // the view shows no such line (the core then puts the text into the log now and then).
    virtual bool ShowProgress(const std::string& text) {
        (void)text;
        return false;
    }
    // The projects read from the configuration, in list order (empty when none could be read).
    virtual void SetProjects(const std::vector<ProjectChoice>& /*projects*/) {}
};

// Headless: balloons and boxes become lines on stderr; a question is answered Yes, since a
// headless client is only asked to stop by a signal or the end of --once. With a console, its
// lines go through it, and progress is its updating line on a terminal. An information balloon
// repeating the one before within a second is left out: a burst of received files prints one
// line, not one per file.
class StderrClientView : public ClientView {
  public:
    explicit StderrClientView(StderrConsole* console = nullptr,
                              const platform::Clock& clock = platform::Clock::System())
        : console_(console), clock_(clock) {}
    void ShowBalloon(const std::string& text, BalloonIcon icon, int seconds) override;
    void ShowMessage(const std::string& text) override;
    bool AskYesNo(const std::string& question) override;
    bool ShowProgress(const std::string& text) override;

  private:
    void Line(const std::string& text);
    StderrConsole* console_;
    const platform::Clock& clock_;
    std::string lastBalloon_;
    std::int64_t lastBalloonMs_ = 0;
};

// Shows nothing and answers No; the default of a core without a front end.
class NullClientView : public ClientView {
  public:
    void ShowBalloon(const std::string&, BalloonIcon, int) override {}
    void ShowMessage(const std::string&) override {}
    bool AskYesNo(const std::string&) override { return false; }
};

}  // namespace quillbox::client
