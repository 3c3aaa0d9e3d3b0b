#pragma once
// The framing of the game link: every message between the server and a client is a NetMessage, a 10-byte
// NetMessageHeader (type, payload length, time stamp; little-endian, packed) followed by at most 256 payload
// bytes. MessageAssembler turns the bytes of a TCP stream back into whole messages, however the stream cuts
// them.
//
// Everything here is plain data and works on bytes only (no sockets, no objects), so the parsers can be fed any
// input: a header whose length is above 256 is refused, never read past. A type outside 19..45 still frames a
// message (its length says where the next one begins): the receiver decides what it does with one.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace net {

enum NetMessageType : uint32_t {
    NETMSG_DISCONNECT = 19,
    NETMSG_DISCONNECT_ACK = 20,
    NETMSG_PING = 21,
    NETMSG_PING_ACK = 22,
    NETMSG_SERVER_FULL = 23,
    NETMSG_LEVEL_DOWNLOAD = 24,
    NETMSG_TIMER = 25,
    NETMSG_CHAT = 26,
    NETMSG_JOIN = 27,
    NETMSG_CLOCK_SYNC = 28,
    NETMSG_OBJECT_STATE = 29,
    NETMSG_SPAWN_REQUEST = 30,
    NETMSG_SPAWN_PLAYER = 31,
    NETMSG_REMOVE_OBJECT = 32,
    NETMSG_RESPAWN = 33,
    NETMSG_FIRE_AT_TARGET_REQUEST = 34,
    NETMSG_FIRE_AT_TARGET = 35,
    NETMSG_FIRE_AT_POINT_REQUEST = 36,
    NETMSG_FIRE_AT_POINT = 37,
    NETMSG_PLAYER_FIRE_REQUEST = 38,
    NETMSG_PLAYER_FIRE = 39,
    NETMSG_HIT = 40,
    NETMSG_HEALTH = 41,
    NETMSG_SCRIPT_EVENT = 42,
    NETMSG_TCL = 43,
    NETMSG_ACTION = 44,
    NETMSG_BOOST = 45,
};

constexpr uint32_t FirstMessageType = NETMSG_DISCONNECT;
constexpr uint32_t LastMessageType = NETMSG_BOOST;
constexpr size_t HeaderSize = 10;
constexpr size_t MaxPayload = 256;
constexpr size_t MaxMessageSize = HeaderSize + MaxPayload;
// The stamp of a message its sender did not stamp.
constexpr uint32_t NoStamp = 0xFFFFFFFFu;

constexpr bool IsMessageType(uint32_t type) {
    return type >= FirstMessageType && type <= LastMessageType;
}

struct NetMessageHeader {
    uint32_t type = 0;
    uint16_t length = 0; // payload bytes, 0 to 256
    uint32_t stamp = NoStamp;
};

// One message: the header and a payload area of exactly 256 bytes, of which the first header.length count.
struct NetMessage {
    NetMessageHeader header;
    std::array<uint8_t, MaxPayload> payload{};

    std::span<const uint8_t> Payload() const { return {payload.data(), header.length}; }
    // Header and payload as they go on the wire (10 + length bytes), appended to out.
    void AppendTo(std::vector<uint8_t>& out) const;
};

enum class HeaderCheck { Ok, BadType, BadLength };

// Reads a header from the first 10 bytes (which must be there) and checks its type and length.
HeaderCheck ReadHeader(std::span<const uint8_t> bytes, NetMessageHeader& header);

// Cuts a byte stream into messages. Bytes are appended as they arrive; Next hands out a message only when all of
// it is there, whatever its type. A header whose length fails its check poisons the assembler: the stream cannot
// be resynchronised, so the connection must close.
class MessageAssembler {
public:
    enum class Result { None, Message, Bad };

    void Append(std::span<const uint8_t> bytes);
    // The next whole message, None while it is incomplete, Bad after a header whose length failed its check.
    Result Next(NetMessage& message);
    // Bytes buffered that do not yet form a whole message.
    size_t Buffered() const { return buffer_.size() - start_; }
    bool IsBad() const { return bad_; }
    // Takes up to size buffered bytes as they are (the raw data that follows a message outside the framing).
    size_t TakeRaw(uint8_t* out, size_t size);
    // Forgets every byte and a bad header: the assembler of a new stream.
    void Reset();

private:
    void Compact();
    void Drop();

    std::vector<uint8_t> buffer_;
    size_t start_ = 0;
    bool bad_ = false;
};

// The text with every control byte (below 0x20 and 0x7F) and every 0xFF removed: names and chat lines from
// peers, before they are shown or put into a list whose fields 0xFF separates.
std::string StripControlBytes(std::string_view text);

} // namespace net
