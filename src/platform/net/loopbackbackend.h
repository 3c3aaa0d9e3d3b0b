#pragma once
// LoopbackBackend: a network inside one process, standing for one machine. Every socket made by one back end
// sees the others of the same back end and nothing else; addresses are the loopback's (127.x.y.z), those of the
// interfaces it is given, and the broadcast addresses 127.255.255.255 and 255.255.255.255, which reach every
// datagram socket bound to the port. Nothing is sent outside the process, so tests on it run anywhere, in
// parallel, without ports of the machine.
//
// Beyond the sockets, tests use it to place a peer where a real network cannot: datagrams from any address, a
// list of interfaces, and a limit on the bytes a stream holds unread (a peer that stops reading).
// Thread-safe: one lock guards the whole network.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/net/socket.h"

namespace platform::net {

class LoopbackBackend final : public NetworkBackend {
public:
    LoopbackBackend();
    ~LoopbackBackend() override;

    std::unique_ptr<ListenSocket> Listen(const Endpoint& local, int backlog, std::string& error) override;
    std::unique_ptr<StreamSocket> Connect(const Endpoint& remote, uint32_t timeoutMs, std::string& error) override;
    std::unique_ptr<DatagramSocket> OpenDatagram(const Endpoint& local, bool broadcast, std::string& error) override;
    std::vector<InterfaceAddress> LocalInterfaces() override;

    // Delivers a datagram to the sockets bound to the port as if it came from `from`.
    void InjectDatagram(uint16_t port, const Endpoint& from, std::span<const uint8_t> bytes);
    // The interfaces LocalInterfaces reports (the loopback 127.0.0.1/8 alone at first).
    void SetInterfaces(std::vector<InterfaceAddress> interfaces);
    // The most bytes one direction of a stream holds unread; Send takes no more (default 256 KiB).
    void SetStreamCapacity(size_t bytes);

    struct Network;

private:
    std::shared_ptr<Network> network_;
};

} // namespace platform::net
