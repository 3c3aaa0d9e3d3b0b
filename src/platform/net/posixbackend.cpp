// The system's sockets: non-blocking from creation, MSG_NOSIGNAL on every send (a peer that went away gives an
// error, never SIGPIPE), close-on-exec.
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/socket.h"

namespace platform::net {
namespace {

// Endpoint holds address and port in host byte order and the system wants network order;
// FromSockaddr is the reverse. These two, with LocalInterfaces, are where the order changes.
sockaddr_in ToSockaddr(const Endpoint& e) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(e.address);
    a.sin_port = htons(e.port);
    return a;
}

Endpoint FromSockaddr(const sockaddr_in& a) {
    return Endpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// An interrupted call (EINTR) counts as not ready, so the caller simply tries again later instead
// of treating the socket as broken.
bool WouldBlockError(int e) {
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

IoResult Fail(int e) {
    return IoResult{NetStatus::Failed, 0, e};
}

std::string ErrorText(const char* what, int e) {
    return std::string(what) + ": " + std::strerror(e);
}

// Owns one descriptor.
class Descriptor {
public:
    // The default -1 means that nothing is owned. Copying is ruled out because two owners would
    // close the same number twice, perhaps after the system had given it to another file.
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and does
    // nothing.
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Asks the system instead of echoing the request, so a socket bound to port 0 reports the port it
// was really given. On failure the result is a default Endpoint.
Endpoint LocalOf(int fd) {
    sockaddr_in a{};
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return {};
    return FromSockaddr(a);
}

class PosixStream final : public StreamSocket {
public:
    PosixStream(int fd, const Endpoint& peer) : fd_(fd), peer_(peer) {}

    // May take fewer bytes than asked when the send buffer is nearly full; the count in the result
    // says how many, and the rest is the caller's to send again.
    IoResult Send(const void* data, size_t size) override {
        ssize_t n = ::send(fd_.Get(), data, size, MSG_NOSIGNAL);
        if (n >= 0)
            return IoResult{NetStatus::Ok, static_cast<size_t>(n), 0};
        if (WouldBlockError(errno))
            return IoResult{NetStatus::WouldBlock, 0, 0};
        return Fail(errno);
    }

    IoResult Receive(void* data, size_t size) override {
        // recv returns 0 for a zero-length read too, which the code below would take for the
        // peer's end of stream.
        if (size == 0)
            return IoResult{NetStatus::Ok, 0, 0};
        ssize_t n = ::recv(fd_.Get(), data, size, 0);
        if (n > 0)
            return IoResult{NetStatus::Ok, static_cast<size_t>(n), 0};
        if (n == 0)
            return IoResult{NetStatus::Closed, 0, 0};
        if (WouldBlockError(errno))
            return IoResult{NetStatus::WouldBlock, 0, 0};
        return Fail(errno);
    }

    bool SetNoDelay(bool on) override {
        int value = on ? 1 : 0;
        return ::setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) == 0;
    }

    // Ends both directions but keeps the descriptor open until the destructor, so its number
    // cannot be reused while this object still refers to it.
    void Shutdown() override { ::shutdown(fd_.Get(), SHUT_RDWR); }
    Endpoint Peer() const override { return peer_; }

private:
    Descriptor fd_;
    Endpoint peer_;
};

class PosixListener final : public ListenSocket {
public:
    explicit PosixListener(int fd) : fd_(fd), local_(LocalOf(fd)) {}

    std::unique_ptr<StreamSocket> Accept(NetStatus& status) override {
        sockaddr_in a{};
        socklen_t length = sizeof a;
        // On Linux an accepted socket does not inherit the non-blocking mode of its listener, so
        // the flags are given again here; without them Send and Receive could block.
        int fd = ::accept4(fd_.Get(), reinterpret_cast<sockaddr*>(&a), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // A connection that went away before it was taken is no failure of the listener.
            status = WouldBlockError(errno) || errno == ECONNABORTED ? NetStatus::WouldBlock : NetStatus::Failed;
            return nullptr;
        }
        status = NetStatus::Ok;
        return std::make_unique<PosixStream>(fd, FromSockaddr(a));
    }

    Endpoint Local() const override { return local_; }

private:
    Descriptor fd_;
    Endpoint local_;
};

class PosixDatagram final : public DatagramSocket {
public:
    explicit PosixDatagram(int fd) : fd_(fd), local_(LocalOf(fd)) {}

    // A datagram goes out whole or not at all, so unlike a stream's Send there is no remainder to
    // send again.
    IoResult SendTo(const void* data, size_t size, const Endpoint& to) override {
        sockaddr_in a = ToSockaddr(to);
        ssize_t n = ::sendto(fd_.Get(), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof a);
        if (n >= 0)
            return IoResult{NetStatus::Ok, static_cast<size_t>(n), 0};
        if (WouldBlockError(errno))
            return IoResult{NetStatus::WouldBlock, 0, 0};
        return Fail(errno);
    }

    IoResult ReceiveFrom(void* data, size_t size, Endpoint& from) override {
        sockaddr_in a{};
        socklen_t length = sizeof a;
        ssize_t n = ::recvfrom(fd_.Get(), data, size, 0, reinterpret_cast<sockaddr*>(&a), &length);
        // Zero is a valid result here: an empty datagram arrived. Datagram sockets have no end of
        // stream, so Closed is never returned. A datagram longer than size is cut and its tail
        // discarded.
        if (n >= 0) {
            from = FromSockaddr(a);
            return IoResult{NetStatus::Ok, static_cast<size_t>(n), 0};
        }
        if (WouldBlockError(errno))
            return IoResult{NetStatus::WouldBlock, 0, 0};
        return Fail(errno);
    }

    Endpoint Local() const override { return local_; }

private:
    Descriptor fd_;
    Endpoint local_;
};

class PosixBackend final : public NetworkBackend {
public:
    std::unique_ptr<ListenSocket> Listen(const Endpoint& local, int backlog, std::string& error) override {
        // Held by Descriptor until the end, so each early return closes the socket. The error text
        // is built before that close can change errno.
        Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0) {
            error = ErrorText("socket", errno);
            return nullptr;
        }
        // A server restarted at once may bind its port again while old connections linger in TIME_WAIT.
        int on = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a = ToSockaddr(local);
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            error = ErrorText("bind", errno);
            return nullptr;
        }
        // A backlog of zero or less is raised to 1, as the loopback back end does.
        if (::listen(fd.Get(), backlog > 0 ? backlog : 1) != 0) {
            error = ErrorText("listen", errno);
            return nullptr;
        }
        return std::make_unique<PosixListener>(fd.Release());
    }

    // Waits up to timeoutMs for the connection although the socket is non-blocking: connect starts
    // it, poll waits for the outcome and SO_ERROR tells what it was. The stream stays non-blocking
    // afterwards.
    std::unique_ptr<StreamSocket> Connect(const Endpoint& remote, uint32_t timeoutMs, std::string& error) override {
        Descriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0) {
            error = ErrorText("socket", errno);
            return nullptr;
        }
        sockaddr_in a = ToSockaddr(remote);
        if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            // EINPROGRESS is the normal answer of a non-blocking connect; another error means that
            // the attempt has already failed, for example with no route to the host.
            if (errno != EINPROGRESS) {
                error = ErrorText("connect", errno);
                return nullptr;
            }
            pollfd p{fd.Get(), POLLOUT, 0};
            int ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
            if (ready <= 0) {
                error = ready == 0 ? "connect: timed out" : ErrorText("poll", errno);
                return nullptr;
            }
            // poll also reports a socket whose connection failed, so readiness alone proves
            // nothing. SO_ERROR holds the result: 0 when connected, otherwise the reason, such as
            // ECONNREFUSED.
            int pending = 0;
            socklen_t length = sizeof pending;
            if (::getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &pending, &length) != 0 || pending != 0) {
                // When getsockopt itself fails, pending is still 0 and errno holds the reason.
                error = ErrorText("connect", pending != 0 ? pending : errno);
                return nullptr;
            }
        }
        return std::make_unique<PosixStream>(fd.Release(), remote);
    }

    std::unique_ptr<DatagramSocket> OpenDatagram(const Endpoint& local, bool broadcast, std::string& error) override {
        Descriptor fd(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (fd.Get() < 0) {
            error = ErrorText("socket", errno);
            return nullptr;
        }
        // Serves both options. On Linux SO_REUSEADDR lets several UDP sockets that all set it bind
        // one port, so each can hear the broadcasts sent there.
        int on = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Without this option the system refuses a send to a broadcast address with EACCES. Its
        // failure is therefore reported, while that of the option above is ignored.
        if (broadcast && ::setsockopt(fd.Get(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            error = ErrorText("SO_BROADCAST", errno);
            return nullptr;
        }
        sockaddr_in a = ToSockaddr(local);
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            error = ErrorText("bind", errno);
            return nullptr;
        }
        return std::make_unique<PosixDatagram>(fd.Release());
    }

    std::vector<InterfaceAddress> LocalInterfaces() override {
        std::vector<InterfaceAddress> out;
        ifaddrs* list = nullptr;
        if (::getifaddrs(&list) != 0)
            return {InterfaceAddress{LoopbackAddress, 0xFF000000u}};
        for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
            // An interface may come without an address, and one with several families appears once
            // for each; only IPv4 entries with a mask can be read as sockaddr_in below.
            if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET || i->ifa_netmask == nullptr)
                continue;
            InterfaceAddress entry;
            entry.address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
            entry.netmask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
            out.push_back(entry);
        }
        ::freeifaddrs(list);
        return out;
    }
};

} // namespace

std::unique_ptr<NetworkBackend> CreatePosixBackend() {
    return std::make_unique<PosixBackend>();
}

} // namespace platform::net
