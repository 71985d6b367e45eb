// What the server core tells its front end: texts of the status controls and the message boxes
// the user acknowledges. Called on the core thread; a GUI implementation marshals onto its own
// thread and never lets the core wait for the user. Headless uses NullServerView.
#pragma once

#include <string>
#include <vector>

#include "server/model/LoggedInUsers.h"
#include "server/model/ProjectLines.h"

namespace quillbox::server {

constexpr int kControlActiveConnections = 1010;
constexpr int kControlConnectionsToday = 1011;
constexpr int kControlParallelConnections = 1012;

class ServerView {
  public:
    virtual ~ServerView() = default;
    virtual void SetControlText(int controlId, const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;
    // The projects with their last scan and the users logged in now, once a second.
    virtual void ShowServerState(const std::vector<ProjectLine>& /*projects*/,
                                 const std::vector<LoggedInUser>& /*users*/) {}
};

class NullServerView : public ServerView {
  public:
    void SetControlText(int, const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};

}  // namespace quillbox::server
