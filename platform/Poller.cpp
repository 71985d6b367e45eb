#include "platform/Poller.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace quillbox::platform {

Poller::Poller() {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ >= 0 && wake_ >= 0) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = 0;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
    }
}

Poller::~Poller() {
    if (wake_ >= 0) {
        ::close(wake_);
    }
    if (epoll_ >= 0) {
        ::close(epoll_);
    }
}

bool Poller::Add(int descriptor, std::uint64_t key) {
    if (epoll_ < 0 || descriptor < 0 || key == 0) {
        return false;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.u64 = key;
    return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, descriptor, &event) == 0;
}

void Poller::Remove(int descriptor) {
    if (epoll_ >= 0 && descriptor >= 0) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, descriptor, nullptr);
    }
}

void Poller::Wait(int timeoutMs, std::vector<Ready>& ready) {
    ready.clear();
    if (epoll_ < 0) {
        return;
    }
    epoll_event events[64];
    const int n = ::epoll_wait(epoll_, events, 64, timeoutMs);
    for (int i = 0; i < n; ++i) {
        Ready r;
        r.key = events[i].data.u64;
        r.readable = (events[i].events & EPOLLIN) != 0;
        r.hungUp = (events[i].events & (EPOLLHUP | EPOLLERR | EPOLLRDHUP)) != 0;
        if (r.key == 0) {
            std::uint64_t count = 0;
            while (::read(wake_, &count, sizeof count) > 0) {
            }
        }
        ready.push_back(r);
    }
}

void Poller::Wake() {
    if (wake_ >= 0) {
        const std::uint64_t one = 1;
        while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace quillbox::platform
