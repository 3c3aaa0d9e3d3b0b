/*
 * Carries messages over one stream socket. Incoming bytes go through ReadSome into the assembler,
 * from which Receive hands out one message a call. Outgoing messages are encoded into sendBuffer_;
 * Flush moves them through WriteAll to backlog_, and DrainBacklog sends what the socket takes. A
 * fault goes through Break, after which normal reading and sending are refused until Close and a
 * new Attach. Flush has to be called regularly, even with nothing new to send, because the backlog
 * moves only on flushes and writes.
 */
#include "net/connection.h"

#include <algorithm>

#include "net/messages.h"
#include "platform/os/clock.h"

namespace net {

CNetConnection::~CNetConnection() {
    Close();
}

// Takes a socket only while free, so a broken connection must be closed first. The socket is
// passed by value: a refused one is destroyed with the parameter.
bool CNetConnection::Attach(std::unique_ptr<platform::net::StreamSocket> socket) {
    if (state != CONN_FREE || socket_ != nullptr || socket == nullptr)
        return false;
    state = CONN_TAKING_OVER;
    socket_ = std::move(socket);
    if (!socket_->SetNoDelay(true)) {
        Close();
        return false;
    }
    assembler_.Reset();
    sendBuffer_.clear();
    backlog_.clear();
    broken_ = false;
    lastError_ = LinkError::None;
    systemError_ = 0;
    pingSecond_ = 0;
    pingsThisSecond_ = 0;
    unansweredPings_ = 0;
    state = CONN_CONNECTED;
    return true;
}

// Drops unsent output and can be called repeatedly. lastError_ is kept, so the reason for a break
// can still be read afterwards.
void CNetConnection::Close() {
    if (socket_ != nullptr) {
        socket_->Shutdown();
        socket_.reset();
    }
    assembler_.Reset();
    sendBuffer_.clear();
    backlog_.clear();
    broken_ = false;
    state = CONN_FREE;
}

// Leaves the socket and the state as they are; the owner still has to call Close. SendGoodbye
// relies on the socket being there.
void CNetConnection::Break(LinkError error, int systemError) {
    lastError_ = error;
    systemError_ = systemError;
    broken_ = true;
    sendBuffer_.clear();
    backlog_.clear();
}

bool CNetConnection::ReadSome(bool& gotBytes) {
    gotBytes = false;
    uint8_t chunk[ReadChunk];
    platform::net::IoResult r = socket_->Receive(chunk, sizeof chunk);
    switch (r.status) {
    case platform::net::NetStatus::Ok:
        if (r.bytes == 0)
            return true;
        lastReadMs_ = platform::NowMs();
        // The clock of an incomplete message starts with its first bytes. Later pieces do not
        // restart it, so a peer that trickles bytes still runs into the timeout.
        if (assembler_.Buffered() == 0)
            partialSinceMs_ = lastReadMs_;
        assembler_.Append({chunk, r.bytes});
        gotBytes = true;
        return true;
    case platform::net::NetStatus::WouldBlock:
        return true;
    case platform::net::NetStatus::Closed:
        Break(LinkError::PeerClosed);
        return false;
    case platform::net::NetStatus::Failed:
        break;
    }
    Break(LinkError::Socket, r.error);
    return false;
}

bool CNetConnection::Receive(NetMessage& message) {
    if (socket_ == nullptr) {
        lastError_ = LinkError::NoSocket;
        return false;
    }
    if (broken_)
        return false;
    // Buffered messages are handed out first; the socket is read at most once a call, so a busy
    // peer cannot hold the caller in this loop.
    bool readTried = false;
    for (;;) {
        switch (assembler_.Next(message)) {
        case MessageAssembler::Result::Message:
            // What is left came with the last read.
            partialSinceMs_ = lastReadMs_;
            lastError_ = LinkError::None;
            return true;
        case MessageAssembler::Result::Bad:
            Break(LinkError::BadHeader);
            return false;
        case MessageAssembler::Result::None:
            break;
        }
        if (readTried)
            break;
        readTried = true;
        bool gotBytes = false;
        if (!ReadSome(gotBytes))
            return false;
        if (!gotBytes)
            break;
    }
    // Only a message that has begun can time out here; a silent link with an empty assembler just
    // reports WouldBlock.
    if (assembler_.Buffered() != 0 && platform::NowMs() - partialSinceMs_ > IncompleteTimeoutMs) {
        Break(LinkError::Incomplete);
        return false;
    }
    lastError_ = LinkError::WouldBlock;
    return false;
}

size_t CNetConnection::ReceiveRaw(uint8_t* out, size_t size) {
    if (socket_ == nullptr || broken_) {
        if (socket_ == nullptr)
            lastError_ = LinkError::NoSocket;
        return 0;
    }
    // Bytes the assembler read beyond the last message come first in the stream, so they must be
    // taken before the socket is asked for more.
    size_t taken = assembler_.TakeRaw(out, size);
    while (taken < size) {
        platform::net::IoResult r = socket_->Receive(out + taken, size - taken);
        if (r.status == platform::net::NetStatus::Ok && r.bytes > 0) {
            taken += r.bytes;
            continue;
        }
        if (r.status == platform::net::NetStatus::Closed)
            Break(LinkError::PeerClosed);
        else if (r.status == platform::net::NetStatus::Failed)
            Break(LinkError::Socket, r.error);
        break;
    }
    // A break during the loop keeps its own error, and the bytes taken before it are still
    // returned.
    if (taken == 0 && !broken_)
        lastError_ = LinkError::WouldBlock;
    return taken;
}

void CNetConnection::Send(NetMessage& message) {
    Queue(message);
}

void CNetConnection::SendNow(NetMessage& message) {
    Send(message);
    Flush();
}

void CNetConnection::Queue(const NetMessage& message) {
    std::vector<uint8_t> encoded;
    encoded.reserve(MaxMessageSize);
    message.AppendTo(encoded);
    Append(encoded.data(), encoded.size());
}

void CNetConnection::Append(const uint8_t* data, size_t size) {
    if (socket_ == nullptr || broken_ || size == 0)
        return;
    // A block of SendBufferSize or more always meets this condition, so what was queued earlier is
    // flushed before the block goes past the buffer and the order holds.
    if (sendBuffer_.size() + size > SendBufferSize - 1)
        Flush();
    if (size < SendBufferSize)
        sendBuffer_.insert(sendBuffer_.end(), data, data + size);
    else
        WriteAll(data, size);
}

void CNetConnection::Flush() {
    if (socket_ == nullptr || broken_)
        return;
    if (sendBuffer_.empty()) {
        DrainBacklog();
        return;
    }
    std::vector<uint8_t> block;
    // The bytes are taken out first because WriteAll may end in Break, which clears sendBuffer_
    // while they would still be in use.
    block.swap(sendBuffer_);
    WriteAll(block.data(), block.size());
}

bool CNetConnection::DrainBacklog() {
    size_t sent = 0;
    while (sent < backlog_.size()) {
        platform::net::IoResult r = socket_->Send(backlog_.data() + sent, backlog_.size() - sent);
        if (r.status == platform::net::NetStatus::Ok && r.bytes > 0) {
            sent += r.bytes;
            continue;
        }
        if (r.status == platform::net::NetStatus::Failed || r.status == platform::net::NetStatus::Closed) {
            Break(LinkError::Socket, r.error);
            return false;
        }
        break;
    }
    // Any progress restarts the stall clock, so a slow peer is kept and only one that takes
    // nothing for longer than SendStallTimeoutMs is given up.
    uint64_t now = platform::NowMs();
    if (sent > 0)
        backlogSinceMs_ = now;
    backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(sent));
    if (!backlog_.empty() && now - backlogSinceMs_ > SendStallTimeoutMs) {
        Break(LinkError::SendStalled);
        return false;
    }
    return true;
}

bool CNetConnection::WriteAll(const uint8_t* data, size_t size) {
    if (socket_ == nullptr || broken_)
        return false;
    // With nothing waiting, the clock may be old; without this, idle time would count as a stall.
    if (backlog_.empty())
        backlogSinceMs_ = platform::NowMs();
    if (backlog_.size() + size > MaxBacklog) {
        // Try to make room before giving up on the peer.
        if (!DrainBacklog())
            return false;
        // A block larger than MaxBacklog breaks the link even when the backlog is empty.
        if (backlog_.size() + size > MaxBacklog) {
            Break(LinkError::SendStalled);
            return false;
        }
    }
    backlog_.insert(backlog_.end(), data, data + size);
    // True means that the bytes were accepted, not that they have all been sent.
    return DrainBacklog();
}

// Returns true when the message belonged to the link itself and needs no further handling. A
// disconnect only sets CONN_CLOSING; the socket stays open until Close.
bool CNetConnection::AnswerLinkMessage(const NetMessage& m) {
    switch (m.header.type) {
    case NETMSG_DISCONNECT: {
        NetMessage ack;
        BuildEmpty(ack, NETMSG_DISCONNECT_ACK);
        SendNow(ack);
        state = CONN_CLOSING;
        return true;
    }
    case NETMSG_DISCONNECT_ACK:
        state = CONN_CLOSING;
        return true;
    case NETMSG_PING: {
        // Pings are counted per whole second of the clock: 5999 ms falls in second 5, and 6000 ms
        // starts a new count.
        const uint64_t second = platform::NowMs() / 1000;
        if (second != pingSecond_) {
            pingSecond_ = second;
            pingsThisSecond_ = 0;
        }
        if (++pingsThisSecond_ > MaxPingAnswersPerSecond) {
            ++unansweredPings_;
            // A ping over the limit is counted and dropped, but still reported as handled.
            return true;
        }
        // The answer is the ping itself with only the type changed, so its contents go back to the
        // sender.
        NetMessage answer = m;
        answer.header.type = NETMSG_PING_ACK;
        SendNow(answer);
        return true;
    }
    default:
        return false;
    }
}

void CNetConnection::SendGoodbye() {
    if (socket_ == nullptr)
        return;
    NetMessage goodbye;
    BuildEmpty(goodbye, NETMSG_DISCONNECT);
    if (!broken_) {
        SendNow(goodbye);
        return;
    }
    // On a broken link SendNow would drop the message, so it goes straight to the socket. That is
    // tried only after faults in the received data; after a socket error, a stall or the peer's
    // close, sending has no prospect.
    if (lastError_ != LinkError::BadHeader && lastError_ != LinkError::Incomplete)
        return;
    // What was queued went with the break; the socket still takes a few bytes.
    std::vector<uint8_t> bytes;
    goodbye.AppendTo(bytes);
    socket_->Send(bytes.data(), bytes.size());
}

void CStampedConnection::Send(NetMessage& message) {
    // Written into the caller's message before the base class encodes it, since a stamp set later
    // would not reach the queued bytes.
    message.header.stamp = clock_.NowMs();
    CNetConnection::Send(message);
}

} // namespace net
