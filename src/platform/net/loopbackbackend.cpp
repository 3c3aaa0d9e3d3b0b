/*
 * Moves bytes and datagrams between sockets through queues in memory, which hang from one shared
 * Network under a single mutex. Connect puts a Channel of two Pipes into a listener's pending
 * queue and keeps one end; Accept takes the Channel out and wraps the other end, and each end's
 * Send then appends to the pipe that the other's Receive drains. Datagrams pass through Deliver,
 * which copies them into the queues of sockets bound to the port. Sockets share ownership of the
 * Network, so they may outlive the back end that made them. No call waits for a peer to act.
 */
#include "platform/net/loopbackbackend.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>

namespace platform::net {

namespace loopback {

// One direction of a stream.
struct Pipe {
    std::deque<uint8_t> bytes;
    // Bytes already queued stay readable after this is set; the reader sees the end only once the
    // pipe is empty.
    bool writerClosed = false;
};

// Both directions of one stream; side 0 is the connecting end.
struct Channel {
    // Indexed by the reading side: side s receives from toSide[s] and sends into toSide[1 - s].
    Pipe toSide[2];
};

struct Datagram {
    Endpoint from;
    std::vector<uint8_t> bytes;
};

struct DatagramState {
    Endpoint local;
    // Needed only for sending to a broadcast address; a socket without it still receives
    // broadcasts.
    bool broadcast = false;
    std::deque<Datagram> queue;
};

struct ListenerState {
    Endpoint local;
    // Connect refuses once pending holds this many channels that nobody has accepted; Listen keeps
    // it at 1 or more.
    size_t backlog = 1;
    std::deque<std::shared_ptr<Channel>> pending;
    bool open = true;
};

bool IsLoopback(uint32_t address) {
    return (address >> 24) == 127;
}

// The second value is 127.255.255.255. It lies in the loopback range too, so SendTo must ask this
// before it asks IsOwnAddress.
bool IsBroadcast(uint32_t address) {
    return address == BroadcastAddress || address == 0x7FFFFFFFu;
}

constexpr size_t MaxQueuedDatagrams = 256;

} // namespace loopback

struct LoopbackBackend::Network {
    // Not recursive. The methods of Network expect the caller to hold it, and no socket may be
    // destroyed while it is held, because the socket destructors take it themselves.
    std::mutex lock;
    // Keyed by port alone, so a port has one listener whatever local address it was given.
    std::map<uint16_t, std::shared_ptr<loopback::ListenerState>> listeners;
    // Kept in the order of opening, which decides who gets a datagram when several sockets share
    // its port.
    std::vector<std::shared_ptr<loopback::DatagramState>> datagrams;
    std::vector<InterfaceAddress> interfaces{InterfaceAddress{LoopbackAddress, 0xFF000000u}};
    size_t streamCapacity = 256 * 1024;
    uint16_t nextPort = 40000;

    // A free port for port 0 (ports of listeners and datagram sockets are counted separately, as TCP and UDP).
    uint16_t PickPort(bool stream) {
        // The counter runs from 40000 to 65535, then wraps to 0 and is set back to 40000. The
        // tries cover that range more than twice, so 0 is returned only when every port in it is
        // taken.
        for (int tries = 0; tries < 65536; ++tries) {
            uint16_t port = nextPort++;
            if (nextPort == 0)
                nextPort = 40000;
            if (port == 0)
                continue;
            if (stream ? listeners.count(port) == 0 : !DatagramPortUsed(port))
                return port;
        }
        return 0;
    }
    // The loopback and the addresses of the interfaces name this one machine.
    bool IsOwnAddress(uint32_t address) const {
        return loopback::IsLoopback(address) || std::any_of(interfaces.begin(), interfaces.end(),
                                                  [address](const auto& i) { return i.address == address; });
    }
    bool DatagramPortUsed(uint16_t port) const {
        return std::any_of(datagrams.begin(), datagrams.end(),
                           [port](const std::shared_ptr<loopback::DatagramState>& d) { return d->local.port == port; });
    }
    // Copies the data into the queue of the first socket on the port, or of each one with toAll.
    // With a full queue or no socket there the datagram is lost without a word to the sender, as
    // with UDP.
    void Deliver(uint16_t port, const Endpoint& from, const uint8_t* data, size_t size, bool toAll) {
        for (const std::shared_ptr<loopback::DatagramState>& d : datagrams) {
            if (d->local.port != port)
                continue;
            if (d->queue.size() < loopback::MaxQueuedDatagrams)
                d->queue.push_back(loopback::Datagram{from, std::vector<uint8_t>(data, data + size)});
            // Reached even when the queue was full: the datagram is then dropped, not handed to
            // the next socket on the port.
            if (!toAll)
                break;
        }
    }
};

namespace loopback {

using Network = LoopbackBackend::Network;

class LoopbackStream final : public StreamSocket {
public:
    LoopbackStream(std::shared_ptr<Network> network, std::shared_ptr<loopback::Channel> channel, int side, Endpoint peer)
        : network_(std::move(network)), channel_(std::move(channel)), side_(side), peer_(peer) {}
    // Dropping a stream ends it for the peer as well. After an explicit Shutdown this merely sets
    // the same flags again.
    ~LoopbackStream() override { Shutdown(); }

    IoResult Send(const void* data, size_t size) override {
        std::lock_guard guard(network_->lock);
        loopback::Pipe& out = channel_->toSide[1 - side_];
        if (shut_ || out.writerClosed)
            return IoResult{NetStatus::Failed, 0, EPIPE};
        // Shutdown on either end closes both pipes and is caught above as EPIPE. This case is a
        // connection still pending when its listener was destroyed, which closes only the pipe
        // towards the connecting side.
        if (channel_->toSide[side_].writerClosed)
            return IoResult{NetStatus::Failed, 0, ECONNRESET};
        // SetStreamCapacity may have lowered the limit below what is already queued; the
        // comparison keeps the unsigned subtraction from wrapping to a huge room.
        size_t room = network_->streamCapacity > out.bytes.size() ? network_->streamCapacity - out.bytes.size() : 0;
        if (room == 0 && size > 0)
            return IoResult{NetStatus::WouldBlock, 0, 0};
        // A send may be partial: with a capacity of 10 and 7 bytes queued, a send of 5 takes 3,
        // and the caller must send the other 2 later.
        size_t n = std::min(room, size);
        const auto* p = static_cast<const uint8_t*>(data);
        out.bytes.insert(out.bytes.end(), p, p + n);
        return IoResult{NetStatus::Ok, n, 0};
    }

    IoResult Receive(void* data, size_t size) override {
        std::lock_guard guard(network_->lock);
        if (shut_)
            return IoResult{NetStatus::Failed, 0, EBADF};
        loopback::Pipe& in = channel_->toSide[side_];
        // Answered before the pipe is looked at, so an empty request never reads as Closed or
        // WouldBlock.
        if (size == 0)
            return IoResult{NetStatus::Ok, 0, 0};
        if (in.bytes.empty())
            return in.writerClosed ? IoResult{NetStatus::Closed, 0, 0} : IoResult{NetStatus::WouldBlock, 0, 0};
        size_t n = std::min(size, in.bytes.size());
        std::copy_n(in.bytes.begin(), n, static_cast<uint8_t*>(data));
        in.bytes.erase(in.bytes.begin(), in.bytes.begin() + static_cast<std::ptrdiff_t>(n));
        return IoResult{NetStatus::Ok, n, 0};
    }

    bool SetNoDelay(bool) override { return true; }

    void Shutdown() override {
        std::lock_guard guard(network_->lock);
        // Belongs to this end alone: its own Receive now fails even if unread bytes remain, while
        // the peer can still drain its pipe.
        shut_ = true;
        // The peer reads what was sent before, then sees the end of the stream.
        channel_->toSide[1 - side_].writerClosed = true;
        channel_->toSide[side_].writerClosed = true;
    }

    Endpoint Peer() const override { return peer_; }

private:
    std::shared_ptr<Network> network_;
    std::shared_ptr<loopback::Channel> channel_;
    int side_;
    Endpoint peer_;
    bool shut_ = false;
};

class LoopbackListener final : public ListenSocket {
public:
    LoopbackListener(std::shared_ptr<Network> network, std::shared_ptr<loopback::ListenerState> state)
        : network_(std::move(network)), state_(std::move(state)) {}
    // Connections not yet accepted see the end of the stream; accepted ones are no longer in
    // pending and carry on. Erasing the entry frees the port for another Listen.
    ~LoopbackListener() override {
        std::lock_guard guard(network_->lock);
        state_->open = false;
        for (auto& channel : state_->pending)
            channel->toSide[0].writerClosed = true;
        network_->listeners.erase(state_->local.port);
    }

    std::unique_ptr<StreamSocket> Accept(NetStatus& status) override {
        std::shared_ptr<loopback::Channel> channel;
        {
            std::lock_guard guard(network_->lock);
            if (state_->pending.empty()) {
                status = NetStatus::WouldBlock;
                return nullptr;
            }
            channel = state_->pending.front();
            state_->pending.pop_front();
        }
        status = NetStatus::Ok;
        // The accepting end is side 1. No port is recorded for the connecting end, so Peer reports
        // port 0.
        return std::make_unique<LoopbackStream>(network_, channel, 1, Endpoint{LoopbackAddress, 0});
    }

    Endpoint Local() const override { return state_->local; }

private:
    std::shared_ptr<Network> network_;
    std::shared_ptr<loopback::ListenerState> state_;
};

class LoopbackDatagram final : public DatagramSocket {
public:
    LoopbackDatagram(std::shared_ptr<Network> network, std::shared_ptr<loopback::DatagramState> state)
        : network_(std::move(network)), state_(std::move(state)) {}
    ~LoopbackDatagram() override {
        std::lock_guard guard(network_->lock);
        auto& list = network_->datagrams;
        // Compares pointers, so other sockets on the same port stay registered.
        list.erase(std::remove(list.begin(), list.end(), state_), list.end());
    }

    IoResult SendTo(const void* data, size_t size, const Endpoint& to) override {
        std::lock_guard guard(network_->lock);
        bool toAll = IsBroadcast(to.address);
        if (toAll && !state_->broadcast)
            return IoResult{NetStatus::Failed, 0, EACCES};
        if (!toAll && !network_->IsOwnAddress(to.address))
            return IoResult{NetStatus::Failed, 0, ENETUNREACH};
        // The sender always appears as the loopback address with its own port, whatever local
        // address it was opened with. Ok means only that the datagram was sent, not that a queue
        // took it.
        network_->Deliver(to.port, Endpoint{LoopbackAddress, state_->local.port}, static_cast<const uint8_t*>(data),
                          size, toAll);
        return IoResult{NetStatus::Ok, size, 0};
    }

    IoResult ReceiveFrom(void* data, size_t size, Endpoint& from) override {
        std::lock_guard guard(network_->lock);
        if (state_->queue.empty())
            return IoResult{NetStatus::WouldBlock, 0, 0};
        // The whole datagram leaves the queue, so whatever does not fit into size is lost: a
        // 10-byte datagram read with size 4 gives 4 bytes, and the next call starts on the next
        // datagram.
        loopback::Datagram d = std::move(state_->queue.front());
        state_->queue.pop_front();
        size_t n = std::min(size, d.bytes.size());
        if (n != 0)
            std::memcpy(data, d.bytes.data(), n);
        from = d.from;
        return IoResult{NetStatus::Ok, n, 0};
    }

    Endpoint Local() const override { return state_->local; }

private:
    std::shared_ptr<Network> network_;
    std::shared_ptr<loopback::DatagramState> state_;
};

} // namespace loopback

LoopbackBackend::LoopbackBackend() : network_(std::make_shared<Network>()) {}
LoopbackBackend::~LoopbackBackend() = default;

std::unique_ptr<ListenSocket> LoopbackBackend::Listen(const Endpoint& local, int backlog, std::string& error) {
    std::lock_guard guard(network_->lock);
    // Port 0 asks for a free one; PickPort gives 0 when none is left, which the next check reports
    // as in use.
    uint16_t port = local.port != 0 ? local.port : network_->PickPort(true);
    if (port == 0 || network_->listeners.count(port) != 0) {
        error = "bind: Address already in use";
        return nullptr;
    }
    auto state = std::make_shared<loopback::ListenerState>();
    state->local = Endpoint{local.address, port};
    state->backlog = backlog > 0 ? static_cast<size_t>(backlog) : 1;
    network_->listeners[port] = state;
    return std::make_unique<loopback::LoopbackListener>(network_, state);
}

// The timeout goes unused because the outcome is known at once. Success does not wait for Accept:
// the connecting end may send straight away, and the bytes lie in the channel until it is
// accepted. With a backlog of 1, a second Connect before any Accept is refused.
std::unique_ptr<StreamSocket> LoopbackBackend::Connect(const Endpoint& remote, uint32_t, std::string& error) {
    std::lock_guard guard(network_->lock);
    auto it = network_->listeners.find(remote.port);
    if (!loopback::IsLoopback(remote.address) || it == network_->listeners.end() || !it->second->open ||
        it->second->pending.size() >= it->second->backlog) {
        error = "connect: Connection refused";
        return nullptr;
    }
    auto channel = std::make_shared<loopback::Channel>();
    it->second->pending.push_back(channel);
    return std::make_unique<loopback::LoopbackStream>(network_, channel, 0, remote);
}

std::unique_ptr<DatagramSocket> LoopbackBackend::OpenDatagram(const Endpoint& local, bool broadcast,
                                                              std::string& error) {
    std::lock_guard guard(network_->lock);
    // A port asked for by number is not checked for other users, so several sockets may share it
    // and each receive broadcasts; only picked ports are sure to be unused at this moment.
    uint16_t port = local.port != 0 ? local.port : network_->PickPort(false);
    if (port == 0) {
        error = "bind: no free port";
        return nullptr;
    }
    auto state = std::make_shared<loopback::DatagramState>();
    state->local = Endpoint{local.address, port};
    state->broadcast = broadcast;
    network_->datagrams.push_back(state);
    return std::make_unique<loopback::LoopbackDatagram>(network_, state);
}

std::vector<InterfaceAddress> LoopbackBackend::LocalInterfaces() {
    std::lock_guard guard(network_->lock);
    return network_->interfaces;
}

void LoopbackBackend::InjectDatagram(uint16_t port, const Endpoint& from, std::span<const uint8_t> bytes) {
    std::lock_guard guard(network_->lock);
    // Goes past the address and broadcast checks of SendTo and reaches every socket on the port,
    // not just the first.
    network_->Deliver(port, from, bytes.data(), bytes.size(), true);
}

void LoopbackBackend::SetInterfaces(std::vector<InterfaceAddress> interfaces) {
    std::lock_guard guard(network_->lock);
    network_->interfaces = std::move(interfaces);
}

void LoopbackBackend::SetStreamCapacity(size_t bytes) {
    std::lock_guard guard(network_->lock);
    network_->streamCapacity = bytes;
}

std::unique_ptr<NetworkBackend> CreateLoopbackBackend() {
    return std::make_unique<LoopbackBackend>();
}

} // namespace platform::net
