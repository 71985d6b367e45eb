#include "platform/Signals.h"

#include <pthread.h>
#include <signal.h>

namespace quillbox::platform {

namespace {
sigset_t TakenSignals(bool takeUser1) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    if (takeUser1) {
        sigaddset(&set, SIGUSR1);
    }
    return set;
}
}  // namespace

SignalWaiter::SignalWaiter(bool takeUser1) : takeUser1_(takeUser1) {
    sigset_t set = TakenSignals(takeUser1_);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWaiter::~SignalWaiter() {
    sigset_t set = TakenSignals(takeUser1_);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

namespace {
std::optional<ProcessSignal> Taken(int sig) {
    switch (sig) {
        case SIGTERM:
            return ProcessSignal::Terminate;
        case SIGINT:
            return ProcessSignal::Interrupt;
        case SIGHUP:
            return ProcessSignal::Hangup;
        case SIGUSR1:
            return ProcessSignal::User1;
        default:
            return std::nullopt;
    }
}
}  // namespace

std::optional<ProcessSignal> SignalWaiter::WaitFor(int timeoutMs) {
    sigset_t set = TakenSignals(takeUser1_);
    timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int sig = sigtimedwait(&set, nullptr, &timeout);
    return sig > 0 ? Taken(sig) : std::nullopt;
}

ProcessSignal SignalWaiter::Wait() {
    sigset_t set = TakenSignals(takeUser1_);
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) {
            continue;
        }
        if (const std::optional<ProcessSignal> taken = Taken(sig)) {
            return *taken;
        }
    }
}

}  // namespace quillbox::platform
