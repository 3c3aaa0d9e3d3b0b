#pragma once
// CNetConnection: one TCP game link, polled from the game thread.
//
// Receiving: the bytes that arrive are appended to the connection's MessageAssembler, and a message is handed
// out only when all of it is there, so a message that arrives in pieces over several frames never holds the
// game thread. A message whose first bytes arrived but whose rest stays away for IncompleteTimeoutMs, and a
// header with a length above 256, break the link; a message of a type outside 19..45 is handed out like any other,
// for its receiver to judge.
//
// Sending: messages collect in a 2048-byte buffer that goes out as one write on the owner's flush, once a frame, so a
// frame's messages share packets; a message that would not fit flushes the buffer first. Whatever the socket does not
// take at once waits in a backlog that later flushes send first, in order; a backlog that grows past MaxBacklog or does
// not move for SendStallTimeoutMs breaks the link, so a peer that stops reading cannot make this side buffer without
// end.
//
// A broken link takes no more data; its owner sees IsBroken() and closes it. The base class leaves stamps as
// they are; CStampedConnection writes its network clock into every message it sends (the server's and the
// client's connections). Game thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/netclock.h"
#include "net/wire.h"
#include "platform/net/socket.h"

namespace net {

enum ConnectionState : int32_t {
    CONN_FREE = 0,
    CONN_TAKING_OVER = 1,
    CONN_CLOSING = 2,
    CONN_CONNECTED = 4,
    CONN_FILE_TRANSFER = 16,
};

// Why the last operation stopped.
enum class LinkError {
    None,
    WouldBlock,  // nothing (whole) is waiting yet
    PeerClosed,  // the peer closed the stream
    Socket,      // the socket failed (systemError has the code)
    BadHeader,   // a header with a length above 256
    Incomplete,  // a message stayed incomplete past the timeout
    SendStalled, // the peer stopped taking what is sent
    NoSocket,
};

class CNetConnection {
public:
    static constexpr size_t SendBufferSize = 2048;
    static constexpr uint32_t IncompleteTimeoutMs = 5000;
    static constexpr size_t MaxBacklog = 64 * 1024;
    static constexpr uint32_t SendStallTimeoutMs = 5000;
    // The most bytes one Receive reads from the socket.
    static constexpr size_t ReadChunk = 4096;
    static constexpr uint32_t MaxPingAnswersPerSecond = 20;

    CNetConnection() = default;
    virtual ~CNetConnection();
    CNetConnection(const CNetConnection&) = delete;
    CNetConnection& operator=(const CNetConnection&) = delete;

    // Takes over a connected stream (no delay on small writes): false unless the connection is free and
    // without a socket; afterwards state CONN_CONNECTED.
    bool Attach(std::unique_ptr<platform::net::StreamSocket> socket);
    // Shuts the socket down and forgets it, with every buffered byte; state CONN_FREE.
    void Close();
    bool HasSocket() const { return socket_ != nullptr; }
    bool IsBroken() const { return broken_; }

    // One whole message, or false: with LastError() WouldBlock nothing whole is waiting; anything else broke
    // the link.
    bool Receive(NetMessage& message);
    // Queues the message (the base does not stamp).
    virtual void Send(NetMessage& message);
    // Send, then Flush.
    virtual void SendNow(NetMessage& message);
    // Queues the message as it is, whatever the connection's class (a relayed message keeps its sender's stamp).
    void Queue(const NetMessage& message);
    // Hands the send buffer and the backlog to the socket.
    void Flush();

    // Answers the link's own messages: 19 with 20 at once (then closing), 20 (closing), 21 with 22 and the same
    // payload at once. False for any other type. Pings beyond MaxPingAnswersPerSecond in one second of the
    // engine clock are taken and not answered, so a peer cannot fill this side's link with answers.
    bool AnswerLinkMessage(const NetMessage& message);
    // Pings taken without an answer since the link was attached.
    uint32_t UnansweredPings() const { return unansweredPings_; }

    // Message 19 before a close this side decides. It follows what is waiting and leaves at once; when the
    // peer's bytes broke the link (a bad header, a message that never completed) it goes straight to the
    // socket. Nothing when the socket itself failed or the peer closed.
    void SendGoodbye();

    // Raw bytes outside the framing (a level file after its announcement): buffered ones first, then the
    // socket's. The count taken; 0 with LastError() WouldBlock when nothing is waiting.
    size_t ReceiveRaw(uint8_t* out, size_t size);
    // Queues raw bytes.
    void Append(const uint8_t* data, size_t size);

    LinkError LastError() const { return lastError_; }
    int SystemError() const { return systemError_; }
    size_t BacklogSize() const { return backlog_.size(); }

    ConnectionState state = CONN_FREE;

private:
    void Break(LinkError error, int systemError = 0);
    // Hands the bytes to the socket after the backlog; what it does not take joins the backlog.
    bool WriteAll(const uint8_t* data, size_t size);
    bool DrainBacklog();
    // Reads what the socket has (one chunk) into the assembler; false when the link broke.
    bool ReadSome(bool& gotBytes);

    std::unique_ptr<platform::net::StreamSocket> socket_;
    MessageAssembler assembler_;
    std::vector<uint8_t> sendBuffer_;
    std::vector<uint8_t> backlog_;
    uint64_t partialSinceMs_ = 0; // when the buffered part of a message began to arrive
    uint64_t lastReadMs_ = 0;
    uint64_t backlogSinceMs_ = 0; // when the backlog last moved
    LinkError lastError_ = LinkError::None;
    int systemError_ = 0;
    bool broken_ = false;
    uint64_t pingSecond_ = 0; // the engine clock's second of the pings counted
    uint32_t pingsThisSecond_ = 0;
    uint32_t unansweredPings_ = 0;
};

// The connection of a server's client slot or of a client: Send (and so SendNow) writes the owner's network
// clock into the stamp first.
class CStampedConnection final : public CNetConnection {
public:
    explicit CStampedConnection(const NetClock& clock) : clock_(clock) {}
    void Send(NetMessage& message) override;

private:
    const NetClock& clock_;
};

} // namespace net
