// The client's end of TcpSocket: connecting by host name, IPv4 or IPv6 address.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "platform/Tcp.h"

namespace quillbox::platform {
namespace {

struct AddressListDeleter {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// "[::1]" as users write an IPv6 address beside a port.
std::string WithoutBrackets(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return host.substr(1, host.size() - 2);
    }
    return host;
}

AddressList Resolve(const std::string& host, int port, int family) {
    if (host.empty() || port < 0 || port > 65535) {
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    const std::string service = std::to_string(port);
    addrinfo* result = nullptr;
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
    if (rc == EAI_NONAME || rc == EAI_ADDRFAMILY || rc == EAI_NODATA) {
        // Without a configured address of a family (a machine with loopback only), an
        // address of that family given literally, such as "::1", must still be tried.
        hints.ai_flags = AI_NUMERICSERV;
        rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
    }
    if (rc != 0) {
        return nullptr;
    }
    return AddressList(result);
}

int FamilyOf(int fd) {
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        return AF_UNSPEC;
    }
    return local.ss_family;
}

bool IsBound(int fd) {
    sockaddr_storage local{};
    socklen_t len = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        return false;
    }
    if (local.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&local);
        return in->sin_port != 0 || in->sin_addr.s_addr != htonl(INADDR_ANY);
    }
    return false;
}

// 0 when connected, else the errno.
int ConnectOnce(int fd, const addrinfo& address) {
    if (::connect(fd, address.ai_addr, address.ai_addrlen) == 0) {
        return 0;
    }
    if (errno != EINTR) {
        return errno;
    }
    // The connect goes on in the background; wait for its outcome.
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) {
            continue;
        }
        break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
    return err;
}

}  // namespace

bool TcpSocket::Connect(const std::string& host, int port) {
    if (fd_ < 0) {
        return Fail(EBADF);
    }
    const bool bound = IsBound(fd_);
    AddressList addresses = Resolve(WithoutBrackets(host), port, bound ? AF_INET : AF_UNSPEC);
    if (!addresses) {
        lastError_ = kSockInvalidArgument;
        lastSystemError_ = kUnresolved;
        return false;
    }
    int lastErr = EADDRNOTAVAIL;
    bool fresh = true;  // the socket has not yet been used for an attempt
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        if (!bound && (!fresh || FamilyOf(fd_) != a->ai_family)) {
            // A failed connect leaves a socket unusable; each attempt takes a new one.
            const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                lastErr = errno;
                continue;
            }
            ::close(fd_);
            fd_ = fd;
        }
        fresh = false;
        lastErr = ConnectOnce(fd_, *a);
        if (lastErr == 0) {
            int one = 1;
            // Requests are small and answered one at a time: no Nagle delay.
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            peerClosed_ = false;
            return true;
        }
        if (bound) {
            break;  // the bound socket is spent
        }
    }
    return Fail(lastErr);
}

}  // namespace quillbox::platform
