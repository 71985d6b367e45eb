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
