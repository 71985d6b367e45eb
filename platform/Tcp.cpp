#include "platform/Tcp.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/SystemError.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace quillbox::platform {
namespace {

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Waits for one poll event; retries on EINTR with the time that is left.
int PollFor(int fd, short events, int timeoutMs, short& revents) {
    const std::int64_t end = timeoutMs < 0 ? 0 : NowMs() + timeoutMs;
    for (;;) {
        pollfd p{fd, events, 0};
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            std::int64_t left = end - NowMs();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        int r = ::poll(&p, 1, wait);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        revents = p.revents;
        return r;
    }
}

}  // namespace

int SocketErrorFromErrno(int err) {
    switch (err) {
        case EACCES:
        case EPERM:
            return kSockAccess;
        case EFAULT:
            return kSockFault;
        case EINVAL:
            return kSockInvalidArgument;
        case EMFILE:
        case ENFILE:
            return kSockTooManyFiles;
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINPROGRESS:
            return kSockWouldBlock;
        case EALREADY:
            return kSockInProgress;
        case EBADF:
        case ENOTSOCK:
            return kSockNotSocket;
        case EDESTADDRREQ:
            return kSockDestAddressRequired;
        case EMSGSIZE:
            return kSockMessageSize;
        case EPROTOTYPE:
            return kSockProtocolType;
        case EPROTONOSUPPORT:
            return kSockProtocolNotSupported;
        case ESOCKTNOSUPPORT:
            return kSockSocketTypeNotSupported;
        case EOPNOTSUPP:
            return kSockOperationNotSupported;
        case EAFNOSUPPORT:
            return kSockAddressFamilyNotSupported;
        case EADDRINUSE:
            return kSockAddressInUse;
        case EADDRNOTAVAIL:
            return kSockAddressNotAvailable;
        case ENETDOWN:
            return kSockNetworkDown;
        case ENETUNREACH:
            return kSockNetworkUnreachable;
        case ENETRESET:
            return kSockNetworkReset;
        case ECONNABORTED:
            return kSockConnectionAborted;
        case ECONNRESET:
        case EPIPE:
            return kSockConnectionReset;
        case ENOBUFS:
        case ENOMEM:
            return kSockNoBuffers;
        case EISCONN:
            return kSockIsConnected;
        case ENOTCONN:
            return kSockNotConnected;
        case ESHUTDOWN:
            return kSockShutdown;
        case ETIMEDOUT:
            return kSockTimedOut;
        case ECONNREFUSED:
            return kSockConnectionRefused;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return kSockHostUnreachable;
        default:
            return kSockOther;
    }
}

TcpSocket::~TcpSocket() {
    Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : fd_(other.fd_),
      lastError_(other.lastError_),
      lastSystemError_(other.lastSystemError_),
      peerClosed_(other.peerClosed_) {
    other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        lastError_ = other.lastError_;
        lastSystemError_ = other.lastSystemError_;
        peerClosed_ = other.peerClosed_;
        other.fd_ = -1;
    }
    return *this;
}

std::string TcpSocket::LastReason() const {
    return lastSystemError_ == kUnresolved ? std::string("the name does not resolve")
                                           : SystemErrorText(lastSystemError_);
}

bool TcpSocket::Fail(int err) {
    lastError_ = SocketErrorFromErrno(err);
    lastSystemError_ = err;
    return false;
}

bool TcpSocket::Create() {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        return Fail(errno);
    }
    peerClosed_ = false;
    return true;
}

bool TcpSocket::BindLocal(const std::string& address) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        lastError_ = kSockInvalidArgument;
        return false;
    }
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return Fail(errno);
    }
    return true;
}

bool TcpSocket::SendAll(const void* data, std::size_t length) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd_, p, length, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Fail(errno);
        }
        p += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

long TcpSocket::SendNow(const void* data, std::size_t length) {
    if (fd_ < 0) {
        Fail(EBADF);
        return -1;
    }
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd_, p + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            Fail(errno);
            return -1;
        }
        sent += static_cast<std::size_t>(n);
    }
    return static_cast<long>(sent);
}

long TcpSocket::ReceiveNow(void* buffer, std::size_t max) {
    if (fd_ < 0) {
        Fail(EBADF);
        return -1;
    }
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, max, MSG_DONTWAIT);
        if (n > 0) {
            return static_cast<long>(n);
        }
        if (n == 0) {
            peerClosed_ = max > 0;
            return 0;
        }
        if (errno == EINTR) {
            continue;
        }
        Fail(errno);
        return lastError_ == kSockWouldBlock ? 0 : -1;
    }
}

long TcpSocket::ReceiveWithin(void* buffer, std::size_t max, int timeoutMs) {
    const long now = ReceiveNow(buffer, max);
    if (now != 0 || peerClosed_ || lastError_ != kSockWouldBlock) {
        return now;
    }
    short revents = 0;
    const int ready = PollFor(fd_, POLLIN, timeoutMs, revents);
    if (ready < 0) {
        Fail(errno);
        return -1;
    }
    if (ready == 0) {
        return 0;
    }
    return ReceiveNow(buffer, max);
}

long TcpSocket::Receive(void* buffer, std::size_t max) {
    if (fd_ < 0) {
        Fail(EBADF);
        return -1;
    }
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, max, 0);
        if (n >= 0) {
            if (n == 0 && max > 0) {
                peerClosed_ = true;
            }
            return static_cast<long>(n);
        }
        if (errno != EINTR) {
            Fail(errno);
            return -1;
        }
    }
}

std::size_t TcpSocket::ReceiveFor(void* buffer, std::size_t count, int timeoutMs) {
    if (fd_ < 0) {
        Fail(EBADF);
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t got = 0;
    const std::int64_t end = NowMs() + (timeoutMs < 0 ? 0 : timeoutMs);
    while (got < count) {
        ssize_t n = ::recv(fd_, out + got, count - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            peerClosed_ = true;  // nothing more can come
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            Fail(errno);
            break;
        }
        std::int64_t left = end - NowMs();
        if (left < 0) {
            break;
        }
        short revents = 0;
        if (PollFor(fd_, POLLIN, static_cast<int>(left), revents) <= 0) {
            if (NowMs() > end) {
                break;
            }
        }
    }
    return got;
}

TcpSocket::WaitResult TcpSocket::WaitReadable(int timeoutMs) {
    if (fd_ < 0) {
        Fail(EBADF);
        return WaitResult::Error;
    }
    short revents = 0;
    int r = PollFor(fd_, POLLIN, timeoutMs, revents);
    if (r < 0) {
        Fail(errno);
        return WaitResult::Error;
    }
    if (r == 0) {
        return WaitResult::Timeout;
    }
    std::uint8_t probe = 0;
    ssize_t n = ::recv(fd_, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) {
        return WaitResult::Readable;
    }
    if (n == 0) {
        peerClosed_ = true;
        return WaitResult::PeerClosed;
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return WaitResult::Timeout;
    }
    Fail(errno);
    return (revents & (POLLHUP | POLLERR)) ? WaitResult::PeerClosed : WaitResult::Error;
}

bool TcpSocket::Listen(int port, int backlog) {
    if (fd_ < 0 && !Create()) {
        return false;
    }
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    if (port < 0 || port > 65535) {
        return Fail(EINVAL);
    }
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        return Fail(errno);
    }
    if (::listen(fd_, backlog) != 0) {
        return Fail(errno);
    }
    return true;
}

namespace {

// The peer of an accepted or connected socket; an IPv4 peer of a dual-stack socket as IPv4.
bool FillPeer(const sockaddr_storage& addr, PeerAddress& peer) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(addr);
        std::memcpy(peer.bytes.data(), &v4.sin_addr.s_addr, 4);
        peer.port = ntohs(v4.sin_port);
        peer.ipv6 = false;
    } else if (addr.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(addr);
        peer.port = ntohs(v6.sin6_port);
        peer.ipv6 = !IN6_IS_ADDR_V4MAPPED(&v6.sin6_addr);
        if (!peer.ipv6) {
            std::memcpy(peer.bytes.data(), &v6.sin6_addr.s6_addr[12], 4);
        } else {
            peer.bytes = {};
            ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
            peer.text = text;
            return true;
        }
    } else {
        return false;
    }
    ::inet_ntop(AF_INET, peer.bytes.data(), text, sizeof text);
    peer.text = text;
    return true;
}

int PortOf(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
}

}  // namespace

bool TcpSocket::ListenOn(const std::string& address, int port, int backlog) {
    if (port < 0 || port > 65535) {
        lastError_ = kSockInvalidArgument;
        return false;
    }
    Close();
    // Tries one local address: a fresh socket of its family, bound and listening.
    auto tryAddress = [&](int family, const sockaddr* addr, socklen_t len, bool dualStack) {
        Close();
        fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return Fail(errno);
        }
        peerClosed_ = false;
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (family == AF_INET6) {
            int v6only = dualStack ? 0 : 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
        }
        if (::bind(fd_, addr, len) != 0 || ::listen(fd_, backlog) != 0) {
            const int err = errno;
            Close();
            return Fail(err);
        }
        return true;
    };
    if (address.empty()) {
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        any.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (tryAddress(AF_INET6, reinterpret_cast<sockaddr*>(&any), sizeof any, true)) {
            return true;
        }
        if (lastError_ != kSockAddressFamilyNotSupported &&
            lastError_ != kSockAddressNotAvailable) {
            return false;
        }
        return Listen(port, backlog);  // a system without IPv6
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        lastError_ = kSockInvalidArgument;
        lastSystemError_ = EINVAL;  // the name names no address
        return false;
    }
    bool listening = false;
    for (addrinfo* a = found; a != nullptr && !listening; a = a->ai_next) {
        listening = tryAddress(a->ai_family, a->ai_addr, a->ai_addrlen, false);
    }
    ::freeaddrinfo(found);
    return listening;
}

bool TcpSocket::Accept(TcpSocket& connection, PeerAddress& peer, int timeoutMs) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    short revents = 0;
    int r = PollFor(fd_, POLLIN, timeoutMs, revents);
    if (r < 0) {
        return Fail(errno);
    }
    if (r == 0) {
        lastError_ = kSockWouldBlock;
        return false;
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = -1;
    do {
        fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return Fail(errno);
    }
    connection.Close();
    connection.fd_ = fd;
    connection.peerClosed_ = false;
    connection.lastError_ = 0;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FillPeer(addr, peer);
    return true;
}

bool TcpSocket::GetPeerAddress(PeerAddress& peer) const {
    if (fd_ < 0) {
        return false;
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    return ::getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
           FillPeer(addr, peer);
}

int TcpSocket::LocalPort() const {
    if (fd_ < 0) {
        return 0;
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    return PortOf(addr);
}

void TcpSocket::Shutdown() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
    }
}

void TcpSocket::Close() {
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace quillbox::platform
