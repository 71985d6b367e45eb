#include "server/session/SessionLogout.h"

#include "server/model/ServerProject.h"
#include "server/model/ServerUser.h"
#include "server/session/Session.h"
#include "server/session/SessionNotices.h"

namespace quillbox::server {

std::string LogoutText(const Session& session) {
    std::string text;
    if (session.userLoggedIn && session.currentUser != nullptr &&
        session.currentProject != nullptr) {
        text = "User " + session.currentUser->userName + " logged out on project " +
               session.currentProject->name + " " + session.FromPeer();
    }
    if (session.remoteLoggedIn) {
        text = "Server remote tool logged out " + session.FromPeer();
    }
    return text;
}

void FinishLogout(Session& session) {
    if (session.userLoggedIn && session.currentProject != nullptr &&
        session.currentProject->filesChanged.load()) {
        session.Context().owner.Post(ProjectChanged{session.currentProject->name});
    }
    session.ClearLogin();
}

}  // namespace quillbox::server
