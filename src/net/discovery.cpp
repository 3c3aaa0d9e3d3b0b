/*
 * Packs and unpacks the two discovery datagrams and runs both ends of their exchange on polled
 * sockets. The responder's poll refills an allowance, reads the waiting datagrams and turns an
 * accepted probe into an answer that carries the probe's time back unchanged. The search's poll
 * drops expired servers, merges parsed answers into the list by address, and last decides whether
 * another probe is due. List changes collect in changed_ until Notify reports them. A listener may
 * call Stop from there, so the search's poll checks its socket again before using it.
 */
#include "net/discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "net/wire.h"
#include "platform/common/bytereader.h"
#include "platform/os/clock.h"

namespace net {
namespace {

// The size test comes first, so memcmp never reads past a short datagram. The compared bytes
// include the NUL, so a longer text that merely starts with the magic does not match.
bool HasMagic(std::span<const uint8_t> datagram, const char* magic) {
    return datagram.size() >= MagicSize && std::memcmp(datagram.data(), magic, MagicSize) == 0;
}

} // namespace

std::vector<uint8_t> BuildProbe(uint32_t clientTime) {
    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    w.CString(ProbeMagic);
    w.U32(clientTime);
    return out;
}

bool ParseProbe(std::span<const uint8_t> datagram, uint32_t& clientTime) {
    if (!HasMagic(datagram, ProbeMagic))
        return false;
    platform::ByteReader r(datagram);
    // The time sits right behind the magic's NUL, so 19 + 4 = 23 bytes is the shortest probe
    // accepted; bytes after it are ignored.
    return r.Skip(MagicSize) && r.U32(clientTime);
}

std::vector<uint8_t> BuildAnswer(const ServerAnnouncement& server, uint32_t echoedTime) {
    std::vector<uint8_t> out;
    platform::ByteWriter w(out);
    w.CString(AnswerMagic);
    // The port in network byte order.
    w.U8(static_cast<uint8_t>(server.gamePort >> 8));
    w.U8(static_cast<uint8_t>(server.gamePort & 0xFF));
    const std::string description = "[" + server.gameType + "] " + server.levelDescription;
    // Beyond the text this counts 1 for its NUL and 2 for the version bytes. With 21 bytes written
    // so far, a description of up to 488 characters fits.
    if (out.size() + description.size() + 1 + 2 > MaxDatagram)
        return out;
    w.CString(description);
    w.U8(VersionMinor);
    w.U8(VersionMajor);
    // Room for the name, its NUL, the 4-byte time and the two counts, checked together so that the
    // name never goes out without the fields behind it.
    if (out.size() + server.serverName.size() + 1 + 4 + 2 > MaxDatagram)
        return out;
    w.CString(server.serverName);
    w.U32(echoedTime);
    w.U8(static_cast<uint8_t>(server.slots + 1));
    w.U8(static_cast<uint8_t>(server.clients + 1));
    return out;
}

bool ParseAnswer(std::span<const uint8_t> datagram, DiscoveryAnswer& answer) {
    if (!HasMagic(datagram, AnswerMagic))
        return false;
    platform::ByteReader r(datagram.first(std::min(datagram.size(), MaxDatagram)));
    // Filled apart from the caller's answer, which stays untouched when a field is missing.
    DiscoveryAnswer a;
    uint8_t high = 0, low = 0;
    std::string description, name;
    // The order of these reads is the wire format, and the first one that fails ends the chain.
    if (!r.Skip(MagicSize) || !r.U8(high) || !r.U8(low) || !r.CString(description, MaxDatagram) ||
        !r.U8(a.versionMinor) || !r.U8(a.versionMajor) || !r.CString(name, MaxDatagram) || !r.U32(a.echoedTime) ||
        !r.U8(a.maxPlayers) || !r.U8(a.players))
        return false;
    // Port 5000 arrives as 0x13, 0x88 and becomes (19 << 8) | 136.
    a.gamePort = static_cast<uint16_t>((high << 8) | low);
    a.description = StripControlBytes(description);
    a.serverName = StripControlBytes(name);
    answer = std::move(a);
    return true;
}

bool IsLocalSource(uint32_t address, const std::vector<platform::net::InterfaceAddress>& interfaces) {
    if ((address >> 24) == 127)
        return true;
    for (const platform::net::InterfaceAddress& i : interfaces)
        if (i.netmask != 0 && (address & i.netmask) == (i.address & i.netmask))
            return true;
    return false;
}

// ---- DiscoveryResponder ----

bool DiscoveryResponder::Open(platform::net::NetworkBackend& backend, uint16_t port, std::string& error) {
    Close();
    socket_ = backend.OpenDatagram(platform::net::Endpoint{platform::net::AnyAddress, port}, false, error);
    if (socket_ == nullptr)
        return false;
    // Taken once here: a network joined later counts as local only after another Open.
    interfaces_ = backend.LocalInterfaces();
    tokens_ = MaxAnswersPerSecond;
    refillMs_ = platform::NowMs();
    return true;
}

void DiscoveryResponder::Close() {
    socket_.reset();
    interfaces_.clear();
}

uint16_t DiscoveryResponder::Port() const {
    return socket_ != nullptr ? socket_->Local().port : 0;
}

void DiscoveryResponder::Poll(const ServerAnnouncement& server) {
    if (socket_ == nullptr)
        return;
    uint64_t now = platform::NowMs();
    // At 20 tokens a second, a 16 ms frame adds 0.32, so the fraction has to survive between
    // polls. The cap keeps a long quiet time from saving up more than 20 answers.
    tokens_ = std::min<double>(MaxAnswersPerSecond,
                               tokens_ + static_cast<double>(now - refillMs_) * MaxAnswersPerSecond / 1000.0);
    refillMs_ = now;
    uint8_t buffer[MaxDatagram];
    for (size_t i = 0; i < MaxDatagramsPerPoll; ++i) {
        platform::net::Endpoint from;
        platform::net::IoResult r = socket_->ReceiveFrom(buffer, sizeof buffer, from);
        if (r.status == platform::net::NetStatus::WouldBlock)
            break;
        // A receive error is ignored, as is anything but a probe from this machine's networks.
        if (r.status != platform::net::NetStatus::Ok)
            continue;
        uint32_t clientTime = 0;
        // Both tests come before the token is spent, so foreign or malformed datagrams do not use
        // up the allowance of real probes.
        if (!ParseProbe({buffer, r.bytes}, clientTime) || !IsLocalSource(from.address, interfaces_))
            continue;
        // Reading goes on without tokens, so surplus probes are dropped now and not answered late
        // from the socket's queue.
        if (tokens_ < 1.0)
            continue;
        tokens_ -= 1.0;
        std::vector<uint8_t> answer = BuildAnswer(server, clientTime);
        if (socket_->SendTo(answer.data(), answer.size(), from).status == platform::net::NetStatus::Ok)
            ++answersSent_;
    }
}

// ---- ServerSearch ----

bool ServerSearch::Start(platform::net::NetworkBackend& backend, const platform::net::Endpoint& probeTarget,
                         std::string& error) {
    // The running search keeps its list and its old target; probeTarget is not taken over.
    if (IsRunning())
        return true;
    servers_.clear();
    socket_ = backend.OpenDatagram(platform::net::Endpoint{platform::net::AnyAddress, 0}, true, error);
    if (socket_ == nullptr)
        return false;
    target_ = probeTarget;
    quietSinceMs_ = platform::NowMs();
    changed_ = false;
    return true;
}

bool ServerSearch::Stop() {
    if (!IsRunning())
        return false;
    // The list stays readable after the stop; the next Start empties it.
    socket_.reset();
    return true;
}

void ServerSearch::Expire(uint64_t now) {
    auto stale = [now](const ServerInfo& s) { return now - s.lastSeenMs >= ExpiryMs; };
    auto end = std::remove_if(servers_.begin(), servers_.end(), stale);
    if (end != servers_.end()) {
        servers_.erase(end, servers_.end());
        changed_ = true;
    }
}

void ServerSearch::Notify() {
    if (!changed_)
        return;
    // Cleared before the calls, so a listener that polls again does not report the same change
    // twice.
    changed_ = false;
    // A listener may stop the search; the list it reads stays valid.
    std::vector<Listener> listeners = listeners_;
    // Walking the copy lets a listener add another one without upsetting this loop; the new one is
    // first called at the next change.
    for (const Listener& listener : listeners)
        listener();
}

void ServerSearch::Take(const platform::net::Endpoint& from, std::span<const uint8_t> datagram, uint64_t now) {
    DiscoveryAnswer answer;
    if (datagram.empty() || !ParseAnswer(datagram, answer))
        return;
    ServerInfo info;
    // The answer's port replaces the UDP source port, so two servers on one machine get separate
    // entries.
    info.address = platform::net::Endpoint{from.address, answer.gamePort};
    info.description = std::move(answer.description);
    info.versionMinor = answer.versionMinor;
    info.versionMajor = answer.versionMajor;
    info.serverName = std::move(answer.serverName);
    // Both times come from this side's clock: a probe stamped 1000 and answered at 1035 gives 35.
    info.ping = clock_.NowMs() - answer.echoedTime;
    info.maxPlayers = answer.maxPlayers;
    info.players = answer.players;
    info.lastSeenMs = now;
    // A known server is overwritten in place, so it keeps its index and is refreshed even when the
    // list is full. At MaxServers entries a new server is ignored without a notice.
    auto same =
        std::find_if(servers_.begin(), servers_.end(), [&](const ServerInfo& s) { return s.address == info.address; });
    if (same != servers_.end())
        *same = std::move(info);
    else if (servers_.size() < MaxServers)
        servers_.push_back(std::move(info));
    else
        return;
    changed_ = true;
}

void ServerSearch::Poll() {
    if (!IsRunning())
        return;
    uint64_t now = platform::NowMs();
    Expire(now);
    Notify();
    uint8_t buffer[MaxDatagram];
    for (size_t i = 0; i < MaxDatagramsPerPoll && IsRunning(); ++i) {
        platform::net::Endpoint from;
        platform::net::IoResult r = socket_->ReceiveFrom(buffer, sizeof buffer, from);
        if (r.status == platform::net::NetStatus::WouldBlock)
            break;
        if (r.status != platform::net::NetStatus::Ok)
            continue;
        // Any datagram received puts off the next probe, even one that Take rejects.
        quietSinceMs_ = now;
        Take(from, {buffer, r.bytes}, now);
        Expire(now);
        Notify();
    }
    if (IsRunning() && now - quietSinceMs_ >= ProbeIntervalMs) {
        std::vector<uint8_t> probe = BuildProbe(clock_.NowMs());
        socket_->SendTo(probe.data(), probe.size(), target_);
        ++probesSent_;
        // Set whether or not the send worked, so a failing send is tried again after the interval
        // and not on the next frame.
        quietSinceMs_ = now;
    }
}

std::string ServerSearch::ListText() const {
    std::string text;
    const char separator = static_cast<char>(0xFF);
    for (size_t i = 0; i < servers_.size(); ++i) {
        const ServerInfo& s = servers_[i];
        char number[64];
        // The index is the position in the list, so it shifts when an earlier server expires.
        text += std::to_string(i) + separator;
        text += s.description + separator;
        std::snprintf(number, sizeof number, "%u.%u", s.versionMajor, s.versionMinor);
        text += number;
        text += separator;
        text += s.serverName + separator;
        text += std::to_string(s.ping) + "ms " + separator;
        text += std::to_string(s.players) + separator;
        text += std::to_string(s.maxPlayers) + separator;
    }
    return text;
}

} // namespace net
