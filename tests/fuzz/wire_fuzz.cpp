// The wire on arbitrary input: every message parser on arbitrary payloads, the discovery datagrams, and the
// reassembly of arbitrary byte streams cut at arbitrary points. Whatever a peer sends:
//   - a parser reads only the payload's bytes, and what it accepts builds again into a message it accepts with
//     the same result; texts it hands out are within their maxima and free of control bytes;
//   - a stream yields the same messages, and fails at the same point, however it is cut.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "net/connection.h"
#include "net/discovery.h"
#include "net/messages.h"
#include "net/wire.h"

namespace {

// Calls abort rather than assert, so a broken rule still stops the run in a build with NDEBUG, and
// libFuzzer keeps the input that caused it.
void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The cast to an unsigned byte matters: where char is signed, 0xC3 would be negative and fall
// below 0x20. With it, bytes 0x80 to 0xFE pass, so non-ASCII text is accepted, as is an empty
// text.
bool Clean(const std::string& text) {
    for (char c : text) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x20 || b == 0x7F || b == 0xFF)
            return false;
    }
    return true;
}

// Messages are compared through this form, so two of them are equal when the bytes AppendTo writes
// for them are equal.
std::vector<uint8_t> Encode(const net::NetMessage& m) {
    std::vector<uint8_t> out;
    m.AppendTo(out);
    return out;
}

// Parses, builds what was parsed, and checks that the built message parses to the same bytes again.
template <class T, class Parse, class Build> void Stable(const net::NetMessage& m, Parse parse, Build build) {
    T value{};
    // Refusing a payload is a valid result; the rules below bind only what the parser accepted.
    if (!parse(m, value))
        return;
    net::NetMessage again;
    build(again, value);
    Check(again.header.length <= net::MaxPayload);
    T second{};
    Check(parse(again, second));
    net::NetMessage third;
    build(third, second);
    // The two built messages are compared with each other, not with the input, because a parser
    // may accept a payload that its builder would write differently. From the first build on,
    // nothing may change. Comparing bytes also works for a float field holding NaN, which never
    // equals itself.
    Check(Encode(again) == Encode(third));
}

void FuzzParsers(uint32_t type, const uint8_t* data, size_t size) {
    net::NetMessage m;
    m.header.type = type;
    // The size is limited before it is narrowed to 16 bits: casting 70000 first would wrap to
    // 4464. Input beyond the limit is ignored.
    m.header.length = static_cast<uint16_t>(size < net::MaxPayload ? size : net::MaxPayload);
    if (m.header.length != 0)
        std::memcpy(m.payload.data(), data, m.header.length);
    // Every parser sees the payload under its own type, whatever type the input named.
    auto as = [&](uint32_t t) {
        // Works on a copy, so m keeps the type the input named for the header check at the end.
        net::NetMessage c = m;
        c.header.type = t;
        return c;
    };
    // The parser and the builder take an extra argument here, so lambdas fit them to the shape
    // Stable calls. Both must pass the same 21 for the round trip to compare like with like.
    Stable<std::string>(
        as(net::NETMSG_PING), [](const net::NetMessage& x, std::string& t) { return net::ParsePing(x, 21, t); },
        [](net::NetMessage& x, const std::string& t) { net::BuildPing(x, 21, t); });
    Stable<net::LevelDownloadAnswer>(as(net::NETMSG_LEVEL_DOWNLOAD), net::ParseLevelDownloadAnswer,
                                     net::BuildLevelDownloadAnswer);
    {
        net::ChatLine line;
        if (net::ParseChat(as(net::NETMSG_CHAT), line))
            Check(line.text.size() <= net::MaxChatText && Clean(line.text));
        Stable<net::ChatLine>(as(net::NETMSG_CHAT), net::ParseChat, net::BuildChat);
    }
    {
        core::JoinAnswer answer;
        if (net::ParseJoinAnswer(as(net::NETMSG_JOIN), answer))
            Check(answer.levelName.size() < net::MaxLevelNameField && answer.gameType.size() < net::MaxGameTypeField &&
                  Clean(answer.levelName) && Clean(answer.gameType));
        Stable<core::JoinAnswer>(as(net::NETMSG_JOIN), net::ParseJoinAnswer, net::BuildJoinAnswer);
    }
    Stable<net::ClockSync>(as(net::NETMSG_CLOCK_SYNC), net::ParseClockSync, net::BuildClockSync);
    // The kind is given by the caller, so the same payload is read under each of the four kinds,
    // and each reading must build and parse again under that same kind.
    for (net::SyncKind kind :
         {net::SyncKind::Plain, net::SyncKind::Spline, net::SyncKind::Physics, net::SyncKind::Player}) {
        Stable<net::ObjectState>(
            as(net::NETMSG_OBJECT_STATE),
            [kind](const net::NetMessage& x, net::ObjectState& s) { return net::ParseObjectState(x, kind, s); },
            [kind](net::NetMessage& x, const net::ObjectState& s) { net::BuildObjectState(x, kind, s); });
    }
    {
        // This name may fill its field exactly, while the name in SpawnPlayer below must be
        // strictly shorter than its own.
        net::SpawnRequest request;
        if (net::ParseSpawnRequest(as(net::NETMSG_SPAWN_REQUEST), request))
            Check(request.playerName.size() <= net::SpawnRequestNameField && Clean(request.playerName));
        Stable<net::SpawnRequest>(as(net::NETMSG_SPAWN_REQUEST), net::ParseSpawnRequest, net::BuildSpawnRequest);
    }
    {
        net::SpawnPlayer spawn;
        if (net::ParseSpawnPlayer(as(net::NETMSG_SPAWN_PLAYER), spawn))
            Check(spawn.playerName.size() < net::MaxSpawnNameField && Clean(spawn.playerName));
        Stable<net::SpawnPlayer>(as(net::NETMSG_SPAWN_PLAYER), net::ParseSpawnPlayer, net::BuildSpawnPlayer);
    }
    Stable<uint32_t>(
        as(net::NETMSG_REMOVE_OBJECT),
        [](const net::NetMessage& x, uint32_t& id) { return net::ParseObjectId(x, net::NETMSG_REMOVE_OBJECT, id); },
        [](net::NetMessage& x, const uint32_t& id) { net::BuildObjectId(x, net::NETMSG_REMOVE_OBJECT, id); });
    Stable<net::FireAtTargetRequest>(as(net::NETMSG_FIRE_AT_TARGET_REQUEST), net::ParseFireAtTargetRequest,
                                     net::BuildFireAtTargetRequest);
    Stable<core::NetShotAtTarget>(as(net::NETMSG_FIRE_AT_TARGET), net::ParseFireAtTarget, net::BuildFireAtTarget);
    Stable<core::NetShotAtPoint>(as(net::NETMSG_FIRE_AT_POINT_REQUEST), net::ParseFireAtPointRequest,
                                 net::BuildFireAtPointRequest);
    Stable<core::NetShotAtPoint>(as(net::NETMSG_FIRE_AT_POINT), net::ParseFireAtPoint, net::BuildFireAtPoint);
    Stable<core::NetPlayerShot>(as(net::NETMSG_PLAYER_FIRE_REQUEST), net::ParsePlayerFireRequest,
                                net::BuildPlayerFireRequest);
    Stable<core::NetPlayerShot>(as(net::NETMSG_PLAYER_FIRE), net::ParsePlayerFire, net::BuildPlayerFire);
    Stable<core::NetContact>(as(net::NETMSG_HIT), net::ParseHit, net::BuildHit);
    Stable<core::NetHealth>(as(net::NETMSG_HEALTH), net::ParseHealth, net::BuildHealth);
    {
        net::ScriptEvent event;
        if (net::ParseScriptEvent(as(net::NETMSG_SCRIPT_EVENT), event))
            Check(event.name.size() <= net::MaxEventName);
        Stable<net::ScriptEvent>(as(net::NETMSG_SCRIPT_EVENT), net::ParseScriptEvent, net::BuildScriptEvent);
    }
    {
        // Script text is held only to its length and to having no NUL. Clean would not fit here,
        // since it refuses the newlines and tabs a script may contain.
        std::string text;
        if (net::ParseTcl(as(net::NETMSG_TCL), text))
            Check(text.size() <= net::MaxTclText && text.find('\0') == std::string::npos);
    }
    Stable<bool>(as(net::NETMSG_ACTION), net::ParseAction, net::BuildAction);
    Stable<bool>(as(net::NETMSG_BOOST), net::ParseBoost, net::BuildBoost);
    // The same payload under the type the input named goes through the header check.
    std::vector<uint8_t> bytes = Encode(m);
    net::NetMessageHeader header;
    if (net::ReadHeader(bytes, header) == net::HeaderCheck::Ok)
        Check(net::IsMessageType(header.type) && header.length <= net::MaxPayload);
}

void FuzzDiscovery(const uint8_t* data, size_t size) {
    net::DiscoveryAnswer answer;
    if (net::ParseAnswer({data, size}, answer)) {
        Check(Clean(answer.description) && Clean(answer.serverName));
        Check(answer.description.size() < net::MaxDatagram && answer.serverName.size() < net::MaxDatagram);
    }
    uint32_t time = 0;
    if (net::ParseProbe({data, size}, time))
        Check(size >= net::ProbeSize);
}

// A socket that hands out the stream in the pieces the fuzzer chose.
class PiecesStream final : public platform::net::StreamSocket {
public:
    // Front is the next piece to hand out. Pieces must not be empty, or Receive would answer Ok
    // with 0 bytes; FuzzStream cuts them at 1 byte or more.
    std::deque<std::vector<uint8_t>> pieces;
    platform::net::IoResult Send(const void*, size_t size) override { return {platform::net::NetStatus::Ok, size, 0}; }
    platform::net::IoResult Receive(void* data, size_t size) override {
        // An empty queue reads as a quiet peer, not a closed one; the connection loop in
        // FuzzStream relies on this to know when to stop.
        if (pieces.empty())
            return {platform::net::NetStatus::WouldBlock, 0, 0};
        std::vector<uint8_t>& piece = pieces.front();
        // One call never joins two pieces, so the cuts reach the reader. A 20-byte read from a
        // 64-byte piece leaves 44 bytes at the front for the next call.
        size_t n = piece.size() < size ? piece.size() : size;
        std::memcpy(data, piece.data(), n);
        piece.erase(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
        if (piece.empty())
            pieces.pop_front();
        return {platform::net::NetStatus::Ok, n, 0};
    }
    bool SetNoDelay(bool) override { return true; }
    void Shutdown() override {}
    platform::net::Endpoint Peer() const override { return {}; }
};

struct Outcome {
    std::vector<std::vector<uint8_t>> messages;
    bool bad = false;
};

// Gives the reference result: the whole stream appended at once, then drained. An incomplete
// message at the end stops the loop without setting bad.
Outcome Whole(const uint8_t* data, size_t size) {
    Outcome out;
    net::MessageAssembler assembler;
    assembler.Append({data, size});
    net::NetMessage m;
    for (;;) {
        net::MessageAssembler::Result r = assembler.Next(m);
        if (r == net::MessageAssembler::Result::Message) {
            out.messages.push_back(Encode(m));
            continue;
        }
        out.bad = r == net::MessageAssembler::Result::Bad;
        return out;
    }
}

void FuzzStream(uint32_t seed, const uint8_t* data, size_t size) {
    const Outcome whole = Whole(data, size);
    for (const std::vector<uint8_t>& bytes : whole.messages)
        Check(bytes.size() >= net::HeaderSize && bytes.size() <= net::MaxMessageSize);
    // The same stream in pieces of 1 to 64 bytes, through an assembler and through a connection.
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < size;) {
        // The cuts depend only on the seed and the size, so a saved input replays exactly. With
        // seed 0 the first state is 12345, whose upper half is 0, giving 1 byte; the next is
        // 3554416254, whose upper half 54236 leaves 28 modulo 64, giving 29 bytes. Unsigned
        // arithmetic makes the wrap well defined.
        seed = seed * 1103515245u + 12345u;
        size_t n = 1 + (seed >> 16) % 64;
        if (n > size - at)
            n = size - at;
        pieces.emplace_back(data + at, data + at + n);
        at += n;
    }
    Outcome cut;
    net::MessageAssembler assembler;
    net::NetMessage m;
    for (const std::vector<uint8_t>& piece : pieces) {
        assembler.Append(piece);
        net::MessageAssembler::Result r;
        while ((r = assembler.Next(m)) == net::MessageAssembler::Result::Message)
            cut.messages.push_back(Encode(m));
        // Overwritten after every piece, so the last piece decides. Pieces are still appended
        // after a Bad result, so the assembler must go on answering Bad and give no further
        // message.
        cut.bad = r == net::MessageAssembler::Result::Bad;
    }
    Check(cut.messages == whole.messages && cut.bad == whole.bad);

    auto socket = std::make_unique<PiecesStream>();
    socket->pieces.assign(pieces.begin(), pieces.end());
    // Attach takes over the socket, so this plain pointer is kept to see whether pieces remain.
    PiecesStream* raw = socket.get();
    net::CNetConnection link;
    Check(link.Attach(std::move(socket)));
    Outcome viaLink;
    // A Receive that returns false does not end the stream by itself. The loop goes on until the
    // link breaks, or until the queue is empty and the link reports it would block.
    while (!link.IsBroken()) {
        if (link.Receive(m)) {
            viaLink.messages.push_back(Encode(m));
            continue;
        }
        if (raw->pieces.empty() && link.LastError() == net::LinkError::WouldBlock)
            break;
    }
    // Only a break caused by a bad header counts, matching what the assembler calls Bad.
    viaLink.bad = link.IsBroken() && link.LastError() == net::LinkError::BadHeader;
    Check(viaLink.messages == whole.messages && viaLink.bad == whole.bad);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first two bytes steer the run: one picks the target, the other is the message type's
    // offset or the seed for the cuts. Discovery ignores the second.
    if (size < 2)
        return 0;
    const uint8_t mode = data[0] % 3;
    const uint8_t arg = data[1];
    data += 2;
    size -= 2;
    switch (mode) {
    case 0:
        // The added 1 makes the last type reachable: an arg of 0 gives the first type, and an arg
        // equal to the distance between them gives the last.
        FuzzParsers(net::FirstMessageType + arg % (net::LastMessageType - net::FirstMessageType + 1), data, size);
        break;
    case 1:
        FuzzDiscovery(data, size);
        break;
    default:
        FuzzStream(arg, data, size);
        break;
    }
    return 0;
}
