#include "platform/Signals.h"

#include <pthread.h>
#include <signal.h>

namespace quillbox::platform {

namespace {
sigset_t TakenSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}
}  // namespace

SignalWaiter::SignalWaiter() {
    sigset_t set = TakenSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

SignalWaiter::~SignalWaiter() {
    sigset_t set = TakenSignals();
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
        default:
            return std::nullopt;
    }
}
}  // namespace

std::optional<ProcessSignal> SignalWaiter::WaitFor(int timeoutMs) {
    sigset_t set = TakenSignals();
    timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const int sig = sigtimedwait(&set, nullptr, &timeout);
    return sig > 0 ? Taken(sig) : std::nullopt;
}

ProcessSignal SignalWaiter::Wait() {
    sigset_t set = TakenSignals();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) {
            continue;
        }
        switch (sig) {
            case SIGTERM:
                return ProcessSignal::Terminate;
            case SIGINT:
                return ProcessSignal::Interrupt;
            case SIGHUP:
                return ProcessSignal::Hangup;
            default:
                break;
        }
    }
}

}  // namespace quillbox::platform
