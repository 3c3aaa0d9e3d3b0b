#pragma once
// The socket layer of the network game: TCP streams for the game link, UDP datagrams for server discovery, over
// IPv4. Every socket is non-blocking: a call that cannot go on at once answers WouldBlock instead of waiting, so
// the game thread polls them once per frame and is never held by a slow or silent peer.
//
// Two back ends: the system's sockets (PosixBackend) and an in-process loopback network (LoopbackBackend) on which
// tests script exactly what arrives when; CreateNetworkBackend picks one from the environment (VARNO_NET). A
// socket belongs to the back end that made it and must not outlive it. Sockets are used by one thread at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::net {

// An IPv4 address and port, both in host byte order (127.0.0.1 is 0x7F000001).
struct Endpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

constexpr uint32_t AnyAddress = 0;
constexpr uint32_t LoopbackAddress = 0x7F000001u;
constexpr uint32_t BroadcastAddress = 0xFFFFFFFFu;

// "a.b.c.d" of the address.
std::string FormatAddress(uint32_t address);
// Reads "a.b.c.d"; false for anything else.
bool ParseAddress(const std::string& text, uint32_t& address);

enum class NetStatus {
    Ok,
    WouldBlock, // nothing can be done now; try again later
    Closed,     // the peer closed the stream (a receive of 0 bytes)
    Failed,     // any other error; the socket is of no further use
};

struct IoResult {
    NetStatus status = NetStatus::Failed;
    size_t bytes = 0; // taken or delivered when Ok
    int error = 0;    // the system's error code when Failed
};

// One connected TCP stream.
class StreamSocket {
public:
    virtual ~StreamSocket() = default;
    // Hands at most size bytes to the system; Ok with the count it took (perhaps fewer than size).
    virtual IoResult Send(const void* data, size_t size) = 0;
    // Takes at most size bytes that have arrived; Closed when the peer has closed and nothing is left.
    virtual IoResult Receive(void* data, size_t size) = 0;
    // Sends small writes at once instead of gathering them (TCP_NODELAY).
    virtual bool SetNoDelay(bool on) = 0;
    // Ends both directions; the socket is closed by its destruction.
    virtual void Shutdown() = 0;
    virtual Endpoint Peer() const = 0;
};

// A TCP socket that accepts streams.
class ListenSocket {
public:
    virtual ~ListenSocket() = default;
    // The next waiting stream, or null with status WouldBlock (none waiting) or Failed.
    virtual std::unique_ptr<StreamSocket> Accept(NetStatus& status) = 0;
    // The address and port actually bound (the port the system chose for port 0).
    virtual Endpoint Local() const = 0;
};

// A UDP socket.
class DatagramSocket {
public:
    virtual ~DatagramSocket() = default;
    // Sends one datagram; to a broadcast address only when the socket was opened for broadcasting.
    virtual IoResult SendTo(const void* data, size_t size, const Endpoint& to) = 0;
    // Takes one waiting datagram, cut to size bytes; `from` is its sender.
    virtual IoResult ReceiveFrom(void* data, size_t size, Endpoint& from) = 0;
    virtual Endpoint Local() const = 0;
};

// One IPv4 interface of this machine: its address and netmask.
struct InterfaceAddress {
    uint32_t address = 0;
    uint32_t netmask = 0;
};

class NetworkBackend {
public:
    virtual ~NetworkBackend() = default;
    // A listening TCP socket bound to the endpoint (port 0: any free port). Null with the reason in `error`.
    virtual std::unique_ptr<ListenSocket> Listen(const Endpoint& local, int backlog, std::string& error) = 0;
    // A TCP stream connected to the endpoint, waiting at most timeoutMs for the connection. Null with the reason.
    virtual std::unique_ptr<StreamSocket> Connect(const Endpoint& remote, uint32_t timeoutMs, std::string& error) = 0;
    // A UDP socket bound to the endpoint; other sockets may bind the same port (several servers on one machine
    // all hear a broadcast probe). Null with the reason in `error`.
    virtual std::unique_ptr<DatagramSocket> OpenDatagram(const Endpoint& local, bool broadcast, std::string& error) = 0;
    // The machine's IPv4 interfaces, the loopback included.
    virtual std::vector<InterfaceAddress> LocalInterfaces() = 0;
};

// The system's sockets.
std::unique_ptr<NetworkBackend> CreatePosixBackend();
// A network inside this process: loopback only, nothing leaves it (see loopbackbackend.h for its extra controls).
std::unique_ptr<NetworkBackend> CreateLoopbackBackend();
// VARNO_NET=null gives the loopback back end; anything else (or nothing) the system's sockets.
std::unique_ptr<NetworkBackend> CreateNetworkBackend();

} // namespace platform::net
