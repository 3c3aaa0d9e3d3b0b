#pragma once
// LAN server discovery, so players never have to type an address: a client looking for games broadcasts a UDP
// probe ("Q_NET_VARNO_CLIENT" plus its clock) to port 34855, and each running server replies with what the
// server list shows (game port, description, version, name, player counts) and the client's clock sent back, from
// which the client times the ping. The client lists the servers it hears and forgets any silent for 3001 ms or more.
//
// Both sides are polled from the game thread (once per frame) on non-blocking sockets instead of running on
// threads of their own: the responder answers the probes waiting, the search takes the answers waiting and
// probes again after 500 ms without any datagram, as a thread waiting 500 ms for each datagram would.
//
// Peers are untrusted: the responder answers only probes from this machine's own subnets and the loopback, at
// most MaxAnswersPerSecond; the search reads every answer within the bytes received and keeps at most
// MaxServers entries.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/netclock.h"
#include "platform/net/socket.h"

namespace net {

constexpr uint16_t DiscoveryPort = 34855;
constexpr size_t MaxDatagram = 512;
constexpr size_t MagicSize = 19; // the text and its NUL
constexpr size_t ProbeSize = MagicSize + 4;
constexpr const char* ProbeMagic = "Q_NET_VARNO_CLIENT";
constexpr const char* AnswerMagic = "Q_NET_VARNO_SERVER";
// The program's version 5.24, minor part first on the wire.
constexpr uint8_t VersionMinor = 24;
constexpr uint8_t VersionMajor = 5;

std::vector<uint8_t> BuildProbe(uint32_t clientTime);
// The probe's time; false unless the datagram begins with the probe's magic text and holds the time.
bool ParseProbe(std::span<const uint8_t> datagram, uint32_t& clientTime);

// What a server tells the searching clients.
struct ServerAnnouncement {
    std::string gameType;         // "CFG_NET_GAMETYPE"
    std::string levelDescription; // "setleveldesc"
    std::string serverName;
    uint8_t slots = 0;     // client slots
    uint8_t clients = 0;   // clients connected
    uint16_t gamePort = 0; // the TCP port the server listens on
};

// The answer in at most 512 bytes: it ends after the port when the description leaves no room for the version,
// and after the version when the name, the time and the counts do not fit behind it.
std::vector<uint8_t> BuildAnswer(const ServerAnnouncement& server, uint32_t echoedTime);

struct DiscoveryAnswer {
    uint16_t gamePort = 0;
    std::string description;
    uint8_t versionMinor = 0;
    uint8_t versionMajor = 0;
    std::string serverName;
    uint32_t echoedTime = 0;
    uint8_t maxPlayers = 0; // slots + 1
    uint8_t players = 0;    // clients + 1
};
// A complete answer read within the datagram's bytes (texts without control bytes); false for anything else,
// a cut-short answer included.
bool ParseAnswer(std::span<const uint8_t> datagram, DiscoveryAnswer& answer);

// Whether a sender belongs to this machine's networks: the loopback, or the subnet of one of its interfaces.
bool IsLocalSource(uint32_t address, const std::vector<platform::net::InterfaceAddress>& interfaces);

// The server's side: answers probes on the discovery port.
class DiscoveryResponder {
public:
    static constexpr uint32_t MaxAnswersPerSecond = 20;
    static constexpr size_t MaxDatagramsPerPoll = 64;

    // Binds the port on every interface (other programs may bind it too); false with the reason.
    bool Open(platform::net::NetworkBackend& backend, uint16_t port, std::string& error);
    void Close();
    bool IsOpen() const { return socket_ != nullptr; }
    uint16_t Port() const;
    // Answers the probes that arrived since the last poll; probes from foreign networks, probes beyond the rate
    // and datagrams that are no probe get nothing.
    void Poll(const ServerAnnouncement& server);
    uint32_t AnswersSent() const { return answersSent_; }

private:
    std::unique_ptr<platform::net::DatagramSocket> socket_;
    std::vector<platform::net::InterfaceAddress> interfaces_;
    double tokens_ = 0;
    uint64_t refillMs_ = 0;
    uint32_t answersSent_ = 0;
};

// One server the search heard.
struct ServerInfo {
    platform::net::Endpoint address; // the sender's address with the answer's game port
    std::string description;
    uint8_t versionMinor = 0;
    uint8_t versionMajor = 0;
    std::string serverName;
    uint32_t ping = 0; // ms: the client's clock at the answer minus the echoed time
    uint8_t maxPlayers = 0;
    uint8_t players = 0;
    uint64_t lastSeenMs = 0; // engine clock
};

// The client's side: probes and collects answers.
class ServerSearch {
public:
    static constexpr size_t MaxServers = 64;
    static constexpr uint32_t ProbeIntervalMs = 500;
    static constexpr uint32_t ExpiryMs = 3001;
    static constexpr size_t MaxDatagramsPerPoll = 64;
    using Listener = std::function<void()>;

    // Empties the list and opens a broadcasting socket; the first probe leaves 500 ms later. True when a search
    // runs already; false with the reason when the socket cannot be opened.
    bool Start(platform::net::NetworkBackend& backend, const platform::net::Endpoint& probeTarget, std::string& error);
    // False when no search runs.
    bool Stop();
    bool IsRunning() const { return socket_ != nullptr; }
    // The port the search's socket got (0 when none runs).
    uint16_t Port() const { return socket_ != nullptr ? socket_->Local().port : 0; }
    // Expires silent servers, takes the answers waiting, probes after 500 ms without a datagram and calls the
    // listeners when the list changed.
    void Poll();

    const std::vector<ServerInfo>& Servers() const { return servers_; }
    // Every entry: index, description, "major.minor", name, ping "ms ", players, max players, each followed by
    // one byte 0xFF.
    std::string ListText() const;
    // Called (on the game thread, from Poll) whenever the list changed.
    void AddListener(Listener listener) { listeners_.push_back(std::move(listener)); }
    uint32_t ProbesSent() const { return probesSent_; }

private:
    void Expire(uint64_t now);
    void Take(const platform::net::Endpoint& from, std::span<const uint8_t> datagram, uint64_t now);
    void Notify();

    std::unique_ptr<platform::net::DatagramSocket> socket_;
    platform::net::Endpoint target_;
    NetClock clock_;
    std::vector<ServerInfo> servers_;
    std::vector<Listener> listeners_;
    uint64_t quietSinceMs_ = 0; // the last datagram or probe
    bool changed_ = false;
    uint32_t probesSent_ = 0;
};

} // namespace net
