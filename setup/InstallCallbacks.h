// How an installation talks to its front end: every progress text, and the Retry/Cancel
// questions. Called on the installation's thread; the front end marshals them where it shows
// them. The callbacks are borrowed for the duration of the installation.
#pragma once

#include <functional>
#include <string_view>

namespace quillbox::setup {

enum class RetryAnswer { Retry, Cancel };

struct InstallCallbacks {
    // One text as the progress box appends it (line breaks included).
    std::function<void(std::string_view text)> progress;
    // A message box with an error icon and the buttons Retry and Cancel; blocks until answered.
    // Missing: every question is answered Cancel.
    std::function<RetryAnswer(std::string_view question)> askRetry;
};

}  // namespace quillbox::setup
