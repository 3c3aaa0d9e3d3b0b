// The wire: the header, the reassembly of a byte stream into messages, and every message layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "net/messages.h"
#include "net/wire.h"
#include "platform/common/bytereader.h"

namespace {

using net::NetMessage;
using Bytes = std::vector<uint8_t>;

// Encodes a message exactly as it goes on the wire: the ten header bytes, then as many payload
// bytes as the header's length says. The tests compare these bytes instead of fields, so a field
// that is built wrongly shows even where the parser would hide it.
Bytes Encode(const NetMessage& m) {
    Bytes out;
    m.AppendTo(out);
    return out;
}

// The header's ten bytes followed by the payload.
Bytes Wire(uint32_t type, uint16_t length, uint32_t stamp, const Bytes& payload) {
    // Built without NetMessage, so the expected bytes don't depend on the code under test. The
    // length is written as given and not checked against the payload, which lets a test announce
    // 257 bytes and send none.
    Bytes out;
    platform::ByteWriter w(out);
    w.U32(type);
    w.U16(length);
    w.U32(stamp);
    w.Bytes(payload.data(), payload.size());
    return out;
}

// Four bytes, lowest first: 0x1234 becomes 34 12 00 00. The wire carries its numbers in this
// order, so hand-written payloads must use this helper or spell the bytes out the same way.
Bytes U32(uint32_t v) {
    Bytes out;
    platform::ByteWriter(out).U32(v);
    return out;
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Takes the left side by value and appends to that copy, so a chain of pieces reads in wire order
// and leaves its operands as they were.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A message as a receiver sees it: its bytes passed through an assembler.
NetMessage Received(const Bytes& bytes) {
    // A fresh assembler for each call, so nothing left over from another message can complete or
    // spoil this one.
    net::MessageAssembler assembler;
    assembler.Append(bytes);
    NetMessage m;
    // EXPECT and not ASSERT, because ASSERT returns from the function without a value and this one
    // has to return a message. A failure is recorded and the caller goes on with whatever m holds.
    EXPECT_EQ(assembler.Next(m), net::MessageAssembler::Result::Message);
    return m;
}

// Makes a message directly, past the builders, so that it can carry a payload no builder would
// produce. The payload must fit the message's fixed area: the copy has no bound of its own.
NetMessage FromPayload(uint32_t type, const Bytes& payload) {
    NetMessage m;
    m.header.type = type;
    m.header.length = static_cast<uint16_t>(payload.size());
    std::copy(payload.begin(), payload.end(), m.payload.begin());
    return m;
}

// ---- every type: build, receive, parse, build again ----

struct RoundTrip {
    const char* name;
    uint32_t type;
    // Payload bytes only; the ten bytes of the header come on top.
    size_t length;
    std::function<void(NetMessage&)> build;
    // Parses the received message and builds it again from what was parsed.
    std::function<bool(const NetMessage&, NetMessage&)> rebuild;
};

// Joins a parser and a builder of the same struct into one rebuild step. T is deduced from both
// pointers, so a pair that disagrees on the struct doesn't compile. A refused parse returns false
// and builds nothing, which the refusal test relies on.
template <class T>
std::function<bool(const NetMessage&, NetMessage&)> Via(bool (*parse)(const NetMessage&, T&),
                                                        void (*build)(NetMessage&, const T&)) {
    return [parse, build](const NetMessage& in, NetMessage& out) {
        T value{};
        if (!parse(in, value))
            return false;
        build(out, value);
        return true;
    };
}

// Messages without a payload have no parser to call, so the type and the zero length are checked
// here. The length matters for the level download and join types, where a request without payload
// and an answer with one share the same number.
std::function<bool(const NetMessage&, NetMessage&)> Empty(uint32_t type) {
    return [type](const NetMessage& in, NetMessage& out) {
        if (in.header.type != type || in.header.length != 0)
            return false;
        net::BuildEmpty(out, type);
        return true;
    };
}

// Every handle has its own value, so a parser that mixes up two of them changes the rebuilt bytes.
// Five 4-byte numbers, two vectors and a quaternion make the 60 bytes of the table: 20 + 24 + 16.
core::NetShotAtTarget Shot() {
    core::NetShotAtTarget s;
    s.weaponSystem = 301;
    s.target = 302;
    s.slot = 2;
    s.generatorRoot = 303;
    s.projectile = 304;
    s.position = {1.5f, -2, 3};
    s.rotation = {0, 0.7071f, 0, 0.7071f};
    s.railEnd = {10, 20, 30};
    return s;
}

// Serves both the request and the shot. The shot's 44 bytes have room for all the fields (five
// times 4, plus two vectors of 12); the request is 8 bytes shorter, and what it leaves out can't
// show in a comparison of bytes.
core::NetShotAtPoint PointShot() {
    core::NetShotAtPoint s;
    s.weaponSystem = 401;
    s.slot = 1;
    s.generatorRoot = 402;
    s.projectile = 403;
    s.distance = 250.5f;
    s.origin = {1, 2, 3};
    s.direction = {0, 0, 1};
    return s;
}

// The request and the shot both have 28 bytes, so only the type in the header tells one from the
// other.
core::NetPlayerShot PlayerShot() {
    core::NetPlayerShot s;
    s.ship = 501;
    s.group = 3;
    s.aimPoint = {4, 5, 6};
    s.fireRange = 900;
    s.chargeTime = 1.25f;
    s.shots = 7;
    return s;
}

// The longest object state: with every optional field present, a field that is skipped or read out
// of order shifts all those after it.
net::ObjectState PlayerState() {
    net::ObjectState s;
    s.object = 77;
    s.bits = net::SYNC_POSITION | net::SYNC_ROTATION | net::SYNC_SCALE | net::SYNC_LINEAR_VELOCITY |
             net::SYNC_ANGULAR_VELOCITY;
    s.position = {1, 2, 3};
    s.rotation = {0, 0, 0, 1};
    s.scale = 2;
    s.linearVelocity = {4, 5, 6};
    s.angularVelocity = {0.1f, 0.2f, 0.3f};
    // All six optional parts of the player block. With them it takes 14 bytes: this bit byte, two
    // flaps, two engines of 2 bytes each, the hatch, the turret's 4-byte target and its behaviour,
    // and the flight mode. The hatch has no bit and is always sent.
    s.player.bits = 0x3F;
    s.player.leftFlap = -127;
    s.player.rightFlap = 127;
    s.player.leftEngineSpeed = 10;
    s.player.leftEngineTarget = 127;
    s.player.rightEngineSpeed = -10;
    s.player.rightEngineTarget = 64;
    s.player.gunHatch = 100;
    s.player.turretTarget = 4321;
    s.player.turretBehaviour = 3;
    s.player.flightMode = 1;
    return s;
}

// One row for each message, with two rows for a type whose request and answer differ in layout.
// The lengths are written as sums where text or optional fields take part: the fixed part first,
// then each text with its closing NUL.
std::vector<RoundTrip> AllTypes() {
    using namespace net;
    std::vector<RoundTrip> table = {
        {"disconnect", NETMSG_DISCONNECT, 0, [](NetMessage& m) { BuildEmpty(m, NETMSG_DISCONNECT); },
         Empty(NETMSG_DISCONNECT)},
        {"disconnect ack", NETMSG_DISCONNECT_ACK, 0, [](NetMessage& m) { BuildEmpty(m, NETMSG_DISCONNECT_ACK); },
         Empty(NETMSG_DISCONNECT_ACK)},
        {"ping", NETMSG_PING, 6, [](NetMessage& m) { BuildPing(m, NETMSG_PING, "hello"); },
         [](const NetMessage& in, NetMessage& out) {
             std::string t;
             // The builder returns nothing, so the comma expression turns "parsed, then built"
             // into true; if the parse fails, && skips the build. Ping and its answer share one
             // layout, which is why both functions are told the type.
             return ParsePing(in, NETMSG_PING, t) && (BuildPing(out, NETMSG_PING, t), true);
         }},
        {"ping ack", NETMSG_PING_ACK, 3, [](NetMessage& m) { BuildPing(m, NETMSG_PING_ACK, "ok"); },
         [](const NetMessage& in, NetMessage& out) {
             std::string t;
             return ParsePing(in, NETMSG_PING_ACK, t) && (BuildPing(out, NETMSG_PING_ACK, t), true);
         }},
        {"server full", NETMSG_SERVER_FULL, 0, [](NetMessage& m) { BuildEmpty(m, NETMSG_SERVER_FULL); },
         Empty(NETMSG_SERVER_FULL)},
        {"level download request", NETMSG_LEVEL_DOWNLOAD, 0,
         [](NetMessage& m) { BuildEmpty(m, NETMSG_LEVEL_DOWNLOAD); }, Empty(NETMSG_LEVEL_DOWNLOAD)},
        {"level download answer", NETMSG_LEVEL_DOWNLOAD, 9 + 10,
         [](NetMessage& m) {
             // The 9 fixed bytes are two 4-byte numbers, the second being the length of the name,
             // and the closing NUL; the name adds 10.
             BuildLevelDownloadAnswer(m, {123456, "arena1.qrf"});
         },
         Via(ParseLevelDownloadAnswer, BuildLevelDownloadAnswer)},
        {"timer", NETMSG_TIMER, 0, [](NetMessage& m) { BuildEmpty(m, NETMSG_TIMER); }, Empty(NETMSG_TIMER)},
        {"chat", NETMSG_CHAT, 4 + 7,
         [](NetMessage& m) {
             BuildChat(m, {42, "hi all"});
         },
         Via(ParseChat, BuildChat)},
        {"join request", NETMSG_JOIN, 0, [](NetMessage& m) { BuildEmpty(m, NETMSG_JOIN); }, Empty(NETMSG_JOIN)},
        {"join answer", NETMSG_JOIN, 14 + 6 + 4,
         [](NetMessage& m) {
             // 14 fixed bytes: version and handle at 4 each, one byte of flags, one for the player
             // limit and two 2-byte text lengths. "arena" and "TDM" add 6 and 4 with their NULs.
             core::JoinAnswer a;
             a.levelVersion = 0xCAFEF00D;
             a.levelManagerHandle = 812;
             a.autoBalance = true;
             a.friendlyFire = true;
             a.maxPlayers = 6;
             a.levelName = "arena";
             a.gameType = "TDM";
             BuildJoinAnswer(m, a);
         },
         Via(ParseJoinAnswer, BuildJoinAnswer)},
        {"clock sync", NETMSG_CLOCK_SYNC, 8,
         [](NetMessage& m) {
             BuildClockSync(m, {1000, 5000});
         },
         Via(ParseClockSync, BuildClockSync)},
        {"object state", NETMSG_OBJECT_STATE, 5 + 12 + 16 + 4 + 12 + 12 + 14,
         [](NetMessage& m) { BuildObjectState(m, SyncKind::Player, PlayerState()); },
         [](const NetMessage& in, NetMessage& out) {
             ObjectState s;
             return ParseObjectState(in, SyncKind::Player, s) && (BuildObjectState(out, SyncKind::Player, s), true);
         }},
        {"spawn request", NETMSG_SPAWN_REQUEST, 148,
         [](NetMessage& m) {
             // The length stays 148 whatever the name: three 4-byte numbers, a name field of 128
             // and 8 reserved bytes.
             BuildSpawnRequest(m, {3, 1, "ace"});
         },
         Via(ParseSpawnRequest, BuildSpawnRequest)},
        {"spawn player", NETMSG_SPAWN_PLAYER, 48 + 4,
         [](NetMessage& m) {
             // Unlike the request, this message is only as long as its name needs: 48 fixed bytes
             // and "ace" with its NUL.
             SpawnPlayer s;
             s.ship = 99;
             s.position = {1, 2, 3};
             s.rotation = {0, 1, 0, 0};
             s.own = true;
             s.group = 1;
             s.healthPercent = 75;
             s.playerName = "ace";
             BuildSpawnPlayer(m, s);
         },
         Via(ParseSpawnPlayer, BuildSpawnPlayer)},
        {"remove object", NETMSG_REMOVE_OBJECT, 4, [](NetMessage& m) { BuildObjectId(m, NETMSG_REMOVE_OBJECT, 5); },
         [](const NetMessage& in, NetMessage& out) {
             uint32_t id = 0;
             return ParseObjectId(in, NETMSG_REMOVE_OBJECT, id) && (BuildObjectId(out, NETMSG_REMOVE_OBJECT, id), true);
         }},
        {"respawn", NETMSG_RESPAWN, 4, [](NetMessage& m) { BuildObjectId(m, NETMSG_RESPAWN, 6); },
         [](const NetMessage& in, NetMessage& out) {
             uint32_t id = 0;
             return ParseObjectId(in, NETMSG_RESPAWN, id) && (BuildObjectId(out, NETMSG_RESPAWN, id), true);
         }},
        {"fire at target request", NETMSG_FIRE_AT_TARGET_REQUEST, 12,
         [](NetMessage& m) {
             BuildFireAtTargetRequest(m, {1, 2, 3});
         },
         Via(ParseFireAtTargetRequest, BuildFireAtTargetRequest)},
        {"fire at target", NETMSG_FIRE_AT_TARGET, 60, [](NetMessage& m) { BuildFireAtTarget(m, Shot()); },
         Via(ParseFireAtTarget, BuildFireAtTarget)},
        {"fire at point request", NETMSG_FIRE_AT_POINT_REQUEST, 36,
         [](NetMessage& m) { BuildFireAtPointRequest(m, PointShot()); },
         Via(ParseFireAtPointRequest, BuildFireAtPointRequest)},
        {"fire at point", NETMSG_FIRE_AT_POINT, 44, [](NetMessage& m) { BuildFireAtPoint(m, PointShot()); },
         Via(ParseFireAtPoint, BuildFireAtPoint)},
        {"player fire request", NETMSG_PLAYER_FIRE_REQUEST, 28,
         [](NetMessage& m) { BuildPlayerFireRequest(m, PlayerShot()); },
         Via(ParsePlayerFireRequest, BuildPlayerFireRequest)},
        {"player fire", NETMSG_PLAYER_FIRE, 28, [](NetMessage& m) { BuildPlayerFire(m, PlayerShot()); },
         Via(ParsePlayerFire, BuildPlayerFire)},
        {"hit", NETMSG_HIT, 44,
         [](NetMessage& m) {
             // Distance, two vectors and four handles: 4 + 24 + 16 = 44 bytes. The handles all
             // differ, so swapping the two sides of the contact would show.
             core::NetContact c;
             c.distance = 0.5f;
             c.direction = {0, 1, 0};
             c.point = {7, 8, 9};
             c.objectA = 11;
             c.subObjectA = 12;
             c.objectB = 13;
             c.subObjectB = 14;
             BuildHit(m, c);
         },
         Via(ParseHit, BuildHit)},
        {"health", NETMSG_HEALTH, 16,
         [](NetMessage& m) {
             BuildHealth(m, {21, 40, 80, 40});
         },
         Via(ParseHealth, BuildHealth)},
        {"script event", NETMSG_SCRIPT_EVENT, 4 + 4,
         [](NetMessage& m) {
             BuildScriptEvent(m, {31, "hit"});
         },
         Via(ParseScriptEvent, BuildScriptEvent)},
        {"tcl", NETMSG_TCL, 255, [](NetMessage& m) { BuildTcl(m, "puts hello"); },
         [](const NetMessage& in, NetMessage& out) {
             // The parser stops at the first NUL, so the padding doesn't become part of the text
             // and the rebuilt message is padded to 255 bytes again.
             std::string t;
             return ParseTcl(in, t) && (BuildTcl(out, t), true);
         }},
        {"action", NETMSG_ACTION, 4, [](NetMessage& m) { BuildAction(m, true); },
         [](const NetMessage& in, NetMessage& out) {
             bool down = false;
             return ParseAction(in, down) && (BuildAction(out, down), true);
         }},
        {"boost", NETMSG_BOOST, 1, [](NetMessage& m) { BuildBoost(m, true); },
         [](const NetMessage& in, NetMessage& out) {
             bool on = false;
             return ParseBoost(in, on) && (BuildBoost(out, on), true);
         }},
    };
    return table;
}

TEST(Messages, EveryTypeSurvivesTheWireUnchanged) {
    // Indexed by the type number itself, hence one element more than the highest type.
    std::vector<bool> seen(net::LastMessageType + 1, false);
    for (const RoundTrip& row : AllTypes()) {
        SCOPED_TRACE(row.name);
        NetMessage sent;
        row.build(sent);
        EXPECT_EQ(sent.header.type, row.type);
        EXPECT_EQ(sent.header.length, row.length);
        EXPECT_EQ(sent.header.stamp, net::NoStamp); // the sender stamps
        // Any value other than NoStamp will do; it shows that the stamp passes through the
        // assembler and isn't set anew on arrival.
        sent.header.stamp = 123456;
        Bytes bytes = Encode(sent);
        EXPECT_EQ(bytes.size(), net::HeaderSize + row.length);
        NetMessage received = Received(bytes);
        EXPECT_EQ(received.header.stamp, 123456u);
        NetMessage rebuilt;
        ASSERT_TRUE(row.rebuild(received, rebuilt));
        // The builder leaves NoStamp again, so without this line the last four header bytes would
        // differ and the comparison would fail for every row.
        rebuilt.header.stamp = 123456;
        EXPECT_EQ(Encode(rebuilt), bytes);
        seen[row.type] = true;
    }
    // Fails for a new message type that has no row in the table. It expects the numbers from the
    // first to the last type to have no gap.
    for (uint32_t type = net::FirstMessageType; type <= net::LastMessageType; ++type)
        EXPECT_TRUE(seen[type]) << "type " << type << " has no round trip";
}

TEST(Messages, ParsersRefuseAnotherTypeAndAPayloadCutShort) {
    for (const RoundTrip& row : AllTypes()) {
        SCOPED_TRACE(row.name);
        NetMessage m;
        row.build(m);
        NetMessage out;
        // An empty payload can't be cut: the length minus one would wrap to 65535 in the 16-bit
        // field.
        if (m.header.length == 0)
            continue;
        NetMessage other = m;
        // The payload stays valid, so only the parser's check of the type can refuse it. Boost
        // borrows the number of the action message; every other type takes the next number up.
        other.header.type = m.header.type == net::NETMSG_BOOST ? net::NETMSG_ACTION : m.header.type + 1;
        EXPECT_FALSE(row.rebuild(other, out));
        // Only the Tcl text, padded with NULs, still reads in one byte less.
        NetMessage cut = m;
        // Only the length shrinks; the byte cut off still lies in the payload array. A parser that
        // reads the array without minding the header's length would therefore still succeed and
        // fail this test.
        cut.header.length = static_cast<uint16_t>(m.header.length - 1);
        if (row.type != net::NETMSG_TCL) {
            EXPECT_FALSE(row.rebuild(cut, out)) << "length " << cut.header.length;
        }
    }
}

// ---- byte layouts against hand-written bytes ----

TEST(Messages, ChatLayout) {
    // A handle whose four bytes all differ fixes the byte order. The length 7 is the handle's 4
    // bytes, two characters and the NUL.
    NetMessage m;
    net::BuildChat(m, {0x01020304, "gg"});
    m.header.stamp = 0x0A0B0C0D;
    EXPECT_EQ(Encode(m), Wire(26, 7, 0x0A0B0C0D, {0x04, 0x03, 0x02, 0x01, 'g', 'g', 0}));
}

TEST(Messages, JoinAnswerLayout) {
    core::JoinAnswer a;
    a.levelVersion = 0x11223344;
    a.levelManagerHandle = 0x200;
    a.jetModeOnly = true;
    a.friendlyFire = true;
    a.maxPlayers = 8;
    a.levelName = "lv";
    a.gameType = "DM";
    NetMessage m;
    net::BuildJoinAnswer(m, a);
    // 0x06 is the flags byte with jet mode only and friendly fire set. The 8 after it is the
    // player limit, and the two 2-byte lengths are 3 each because they count the NUL. In all 14 +
    // 3 + 3 = 20 bytes.
    Bytes payload = Bytes{0x44, 0x33, 0x22, 0x11, 0x00, 0x02, 0, 0, 0x06, 8, 3, 0, 3, 0} + Text("lv") + Bytes{0} +
                    Text("DM") + Bytes{0};
    EXPECT_EQ(Encode(m), Wire(27, 20, net::NoStamp, payload));
}

TEST(Messages, SpawnRequestLayoutPadsTheNameAndEndsWithEightZeros) {
    NetMessage m;
    net::BuildSpawnRequest(m, {2, 1, "ace"});
    // The third number is the length of the name without a NUL, unlike the lengths in the join
    // answer. The resize then fills the rest of the 128-byte name field and the eight bytes after
    // it.
    Bytes payload = U32(2) + U32(1) + U32(3) + Text("ace");
    payload.resize(148, 0);
    EXPECT_EQ(Encode(m), Wire(30, 148, net::NoStamp, payload));
}

TEST(Messages, ScriptEventLayout) {
    NetMessage m;
    net::BuildScriptEvent(m, {0x1234, "go"});
    EXPECT_EQ(Encode(m), Wire(42, 7, net::NoStamp, U32(0x1234) + Text("go") + Bytes{0}));
}

TEST(Messages, ATclTextOfOneCharacterFillsTwoHundredFiftyFiveBytes) {
    NetMessage m;
    net::BuildTcl(m, "x");
    // The other 254 bytes have to be zeros, so that nothing left in the buffer goes out with a
    // short text.
    Bytes payload = Text("x");
    payload.resize(255, 0);
    EXPECT_EQ(Encode(m), Wire(43, 255, net::NoStamp, payload));
    // A text of 256 characters or more fills the area; the receiver keeps 255 of them.
    net::BuildTcl(m, std::string(300, 'y'));
    // At this length there is no room for a closing NUL. The parser has to stop by count and not
    // by searching for the end, and it gives back one character fewer than was sent.
    EXPECT_EQ(m.header.length, 256);
    std::string text;
    ASSERT_TRUE(net::ParseTcl(m, text));
    EXPECT_EQ(text, std::string(255, 'y'));
}

TEST(Messages, ASpawnMessageCutsALongNameTo127Characters) {
    net::SpawnPlayer s;
    // Longer than the name field allows, so the builder has to cut it and still close it with a
    // NUL.
    s.playerName = std::string(200, 'n');
    NetMessage m;
    net::BuildSpawnPlayer(m, s);
    EXPECT_EQ(m.header.length, 48 + 128);
    // The lowest byte of the 4-byte name length, which here counts the NUL: 127 + 1 = 128. The
    // spawn request counts its name without one.
    EXPECT_EQ(m.payload[44], 128); // n
    EXPECT_EQ(m.payload[48 + 126], 'n');
    EXPECT_EQ(m.payload[48 + 127], 0);
    net::SpawnPlayer back;
    ASSERT_TRUE(net::ParseSpawnPlayer(m, back));
    EXPECT_EQ(back.playerName, std::string(127, 'n'));
}

TEST(Messages, ObjectStateLayoutOfAPlayerShip) {
    net::ObjectState s;
    s.object = 9;
    s.bits = net::SYNC_POSITION;
    s.position = {1, 0, 0};
    s.player.bits = net::PLAYER_LEFT_FLAP | net::PLAYER_FLIGHT_MODE;
    s.player.leftFlap = net::EncodeControl(-0.5f);
    s.player.gunHatch = net::EncodeControl(1);
    s.player.flightMode = 1;
    NetMessage m;
    net::BuildObjectState(m, net::SyncKind::Player, s);
    // 0x01 announces the position alone, and 00 00 80 3F is 1.0 as a float. Of the player block,
    // 0x21 announces the left flap and the flight mode; between them stands the hatch's 127, sent
    // without a bit. 4 + 1 + 12 + 4 = 21 bytes.
    Bytes payload = U32(9) + Bytes{0x01} + Bytes{0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0} +
                    Bytes{0x21, static_cast<uint8_t>(-63), 127, 1};
    EXPECT_EQ(Encode(m), Wire(29, 21, net::NoStamp, payload));
}

TEST(Messages, ControlInputsAreTruncatedTowardZeroAndNeverOverflow) {
    // 0.5 x 127 = 63.5, cut to 63; rounding down would make the negative case below -64 instead of
    // -63.
    EXPECT_EQ(net::EncodeControl(0.5f), 63);
    EXPECT_EQ(net::EncodeControl(-0.5f), -63);
    EXPECT_EQ(net::EncodeControl(1), 127);
    EXPECT_EQ(net::EncodeControl(5), 127);
    // -635 is held at the lowest value of a signed byte. An input of -1 gives -127, so -128 comes
    // only from inputs beyond the range.
    EXPECT_EQ(net::EncodeControl(-5), -128);
    // Converting NaN or a value out of range to an integer is undefined in C++, so both have to be
    // handled before the conversion.
    EXPECT_EQ(net::EncodeControl(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_FLOAT_EQ(net::DecodeControl(127), 1.0f);
}

// ---- what a hostile peer may send ----

TEST(Messages, NamesAndTextsMustEndInsideTheirFields) {
    struct Case {
        const char* name;
        NetMessage message;
    };
    // 12 + 136 = 148 bytes, the right length for the type, so a check of the length alone would
    // let it through.
    Bytes longName = U32(1) + U32(2) + U32(128) + Bytes(136, 'a'); // no NUL in name or reserved bytes
    // The level name claims 100 bytes where 3 are left.
    Bytes joinPastPayload = U32(1) + U32(2) + Bytes{0, 8} + Bytes{100, 0, 3, 0} + Text("ab") + Bytes{0};
    // The two lengths add up to the payload exactly, but the 3 bytes of the level name leave no
    // room for its NUL. A parser that searches on would run into the game type.
    Bytes joinNoNul = U32(1) + U32(2) + Bytes{0, 8} + Bytes{3, 0, 3, 0} + Text("abc") + Text("DM") + Bytes{0};
    // Here the lengths add up and there are NULs enough; only the limit of 128 on the field can
    // refuse it.
    Bytes joinFieldTooLong =
        U32(1) + U32(2) + Bytes{0, 8} + Bytes{200, 0, 3, 0} + Bytes(200, 0) + Text("DM") + Bytes{0};
    // 48 fixed bytes whose last number announces a name of 20, followed by only 4.
    Bytes spawnPastLength = U32(1) + Bytes(28, 0) + U32(0) + U32(0) + U32(0) + U32(20) + Text("abc") + Bytes{0};
    // The name is closed and its length is true; it is refused only for being one character longer
    // than the 127 a name may have.
    Bytes downloadNameLong = U32(100) + U32(128) + Bytes(128, 'f') + Bytes{0};
    // The text itself is well formed, but its stated length of 5 doesn't match the two characters
    // that follow.
    Bytes downloadLengthLies = U32(100) + U32(5) + Text("ab") + Bytes{0};
    // Each row should break a single rule and carry the type of its layout. With a wrong type
    // every parser refuses it at once, and the row would pass without testing its text.
    const Case cases[] = {
        {"chat without NUL", FromPayload(net::NETMSG_CHAT, U32(1) + Text("abc"))},
        {"chat with bytes after the NUL", FromPayload(net::NETMSG_CHAT, U32(1) + Text("abc") + Bytes{0, 'x'})},
        {"spawn request without NUL", FromPayload(net::NETMSG_SPAWN_REQUEST, longName)},
        {"join answer past the payload", FromPayload(net::NETMSG_JOIN, joinPastPayload)},
        {"join answer level name without NUL", FromPayload(net::NETMSG_JOIN, joinNoNul)},
        {"join answer level field over 128", FromPayload(net::NETMSG_JOIN, joinFieldTooLong)},
        {"spawn player past its length", FromPayload(net::NETMSG_SPAWN_PLAYER, spawnPastLength)},
        {"download name of 128", FromPayload(net::NETMSG_LEVEL_DOWNLOAD, downloadNameLong)},
        {"download name length lies", FromPayload(net::NETMSG_LEVEL_DOWNLOAD, downloadLengthLies)},
        {"event name of 31", FromPayload(net::NETMSG_SCRIPT_EVENT, U32(1) + Bytes(31, 'e') + Bytes{0})},
        {"ping without NUL", FromPayload(net::NETMSG_PING, Text("abc"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::ChatLine chat;
        net::SpawnRequest request;
        core::JoinAnswer join;
        net::SpawnPlayer spawn;
        net::LevelDownloadAnswer download;
        net::ScriptEvent event;
        std::string text;
        // Every parser is tried on every message, so a malformed one must not pass as another type
        // either. The chain stops at the first parser that accepts.
        bool parsed = net::ParseChat(c.message, chat) || net::ParseSpawnRequest(c.message, request) ||
                      net::ParseJoinAnswer(c.message, join) || net::ParseSpawnPlayer(c.message, spawn) ||
                      net::ParseLevelDownloadAnswer(c.message, download) || net::ParseScriptEvent(c.message, event) ||
                      net::ParsePing(c.message, net::NETMSG_PING, text);
        EXPECT_FALSE(parsed);
    }
}

TEST(Messages, ShownTextsLoseTheirControlBytes) {
    // The escape byte, the bell, 0xFF and DEL go, while the printable "[2J" stays: without the
    // escape byte in front, a terminal shows it as plain text and clears nothing.
    NetMessage m = FromPayload(net::NETMSG_CHAT, U32(1) + Bytes{'a', 0x1B, '[', '2', 'J', 0x07, 0xFF, 'b', 0x7F, 0});
    net::ChatLine line;
    ASSERT_TRUE(net::ParseChat(m, line));
    EXPECT_EQ(line.text, "a[2Jb");
    // The length 5 counts the bytes as sent. The line break and 0xFF are dropped after that, so
    // the name comes out shorter than its stated length.
    Bytes spawn = U32(1) + U32(2) + U32(5) + Bytes{'x', '\n', 'y', 0xFF, 'z'};
    spawn.resize(148, 0);
    net::SpawnRequest request;
    ASSERT_TRUE(net::ParseSpawnRequest(FromPayload(net::NETMSG_SPAWN_REQUEST, spawn), request));
    EXPECT_EQ(request.playerName, "xyz");
}

TEST(Messages, ObjectStatesRefuseUnknownBitsWrongKindsAndNonFiniteValues) {
    net::ObjectState s;
    s.object = 1;
    s.bits = net::SYNC_POSITION | net::SYNC_LINEAR_VELOCITY;
    NetMessage physics;
    // The base for the refusals below: 5 + 12 + 12 bytes that parse as a physics state, so each
    // refusal comes from the one thing changed. The kind isn't in the message; the receiver has to
    // know it from its own record.
    net::BuildObjectState(physics, net::SyncKind::Physics, s);
    net::ObjectState out;
    EXPECT_TRUE(net::ParseObjectState(physics, net::SyncKind::Physics, out));
    EXPECT_FALSE(net::ParseObjectState(physics, net::SyncKind::Plain, out));  // 0x08 is no plain field
    EXPECT_FALSE(net::ParseObjectState(physics, net::SyncKind::Player, out)); // the player block is missing
    NetMessage nan = physics;
    const float bad = std::numeric_limits<float>::infinity();
    // Offset 5 is the first float after the 4-byte handle and the bit byte: the x of the position.
    // An infinity there would otherwise reach the object's place and everything computed from it.
    platform::StoreLittle(&nan.payload[5], bad);
    EXPECT_FALSE(net::ParseObjectState(nan, net::SyncKind::Physics, out));
    NetMessage mode;
    net::ObjectState p;
    p.player.bits = net::PLAYER_FLIGHT_MODE;
    net::BuildObjectState(mode, net::SyncKind::Player, p);
    // The flight mode is the last byte of the player block when its bit is set, so it can be
    // overwritten from the end whatever stands before it.
    mode.payload[mode.header.length - 1] = 2; // no such flight mode
    EXPECT_FALSE(net::ParseObjectState(mode, net::SyncKind::Player, out));
    NetMessage trailing = physics;
    // One byte more than the bits account for: the parser has to use up the payload exactly, not
    // just find enough of it.
    trailing.header.length++;
    EXPECT_FALSE(net::ParseObjectState(trailing, net::SyncKind::Physics, out));
}

// ---- reassembly ----

TEST(Assembler, AMessageSplitIntoSingleBytesComesOutWholeOnce) {
    // A stream may hand over its bytes in pieces of any size, even within the header. Here the
    // message has 10 + 4 + 9 = 23 bytes and arrives in as many pieces.
    NetMessage m;
    net::BuildChat(m, {5, "split me"});
    m.header.stamp = 77;
    Bytes bytes = Encode(m);
    net::MessageAssembler assembler;
    NetMessage out;
    // Stops before the last byte. From the tenth byte on the header is complete, and the assembler
    // must still wait for the 13 bytes of payload it announces.
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
        assembler.Append({&bytes[i], 1});
        ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::None) << "after byte " << i;
    }
    assembler.Append({&bytes.back(), 1});
    ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
    EXPECT_EQ(Encode(out), bytes);
    EXPECT_EQ(assembler.Next(out), net::MessageAssembler::Result::None);
    // A message that was handed out must leave nothing behind, or its rest would be read as the
    // next header.
    EXPECT_EQ(assembler.Buffered(), 0u);
}

TEST(Assembler, MessagesInOneChunkComeOutInOrderAndAnEmptyOneIsWholeAfterItsHeader) {
    NetMessage a, b, c;
    net::BuildEmpty(a, net::NETMSG_DISCONNECT);
    net::BuildPing(b, net::NETMSG_PING, "p");
    net::BuildEmpty(c, net::NETMSG_DISCONNECT_ACK);
    Bytes stream = Encode(a) + Encode(b) + Encode(c);
    net::MessageAssembler assembler;
    // Exactly the first message, which is a header and nothing else. The assembler must hand it
    // out now and not wait for a byte that belongs to the next one.
    assembler.Append({stream.data(), 10});
    NetMessage out;
    ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
    EXPECT_EQ(out.header.type, net::NETMSG_DISCONNECT);
    assembler.Append({stream.data() + 10, stream.size() - 10});
    ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
    EXPECT_EQ(out.header.type, net::NETMSG_PING);
    ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
    EXPECT_EQ(out.header.type, net::NETMSG_DISCONNECT_ACK);
}

// A length above 256 cannot be framed: the stream is lost. A type outside the protocol is framed by its length and
// handed out like any other message; what it means is its receiver's decision.
TEST(Assembler, ALengthOutsideTheProtocolPoisonsTheStreamAnOddTypeDoesNot) {
    struct Case {
        const char* name;
        // The whole message, with its payload where there is one. The last of the odd types,
        // 0x100001A, equals 26, the chat type, in its low bytes, so it stays odd only if all four
        // bytes of the type are kept.
        Bytes header;
        bool framed;
    };
    const Case cases[] = {
        {"type 18", Wire(18, 0, 0, {}), true},
        {"type 46 with a payload", Wire(46, 2, 0, {7, 8}), true},
        {"type 0x100001A", Wire(0x100001A, 0, 0, {}), true},
        {"length 257", Wire(26, 257, 0, {}), false},
        {"length 65535", Wire(26, 65535, 0, {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        net::MessageAssembler assembler;
        assembler.Append(c.header);
        NetMessage good;
        net::BuildEmpty(good, net::NETMSG_DISCONNECT);
        // A sound message behind the odd one: it must come out after a framed message, but not
        // after a bad length, since nothing then tells where the next header begins.
        assembler.Append(Encode(good));
        NetMessage out;
        if (c.framed) {
            ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
            EXPECT_EQ(Encode(out), c.header);
            ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
            EXPECT_EQ(out.header.type, net::NETMSG_DISCONNECT);
            continue;
        }
        EXPECT_EQ(assembler.Next(out), net::MessageAssembler::Result::Bad);
        // Asked again, the assembler must not skip the bad header and go on to the sound message.
        // Only Reset, which drops the buffered bytes, makes it usable again.
        EXPECT_EQ(assembler.Next(out), net::MessageAssembler::Result::Bad);
        assembler.Reset();
        assembler.Append(Encode(good));
        EXPECT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
    }
}

TEST(Assembler, RawBytesAfterAMessageStayInOrder) {
    NetMessage m;
    net::BuildLevelDownloadAnswer(m, {3, "a.qrf"});
    // Bytes without a header can follow the download answer in the same chunk. The assembler
    // already holds them, so they have to be fetched from it and not from the connection, or the
    // start would be missing.
    Bytes stream = Encode(m) + Bytes{1, 2, 3};
    net::MessageAssembler assembler;
    assembler.Append(stream);
    NetMessage out;
    ASSERT_EQ(assembler.Next(out), net::MessageAssembler::Result::Message);
    uint8_t raw[8] = {};
    // Asks for 8 and gets the 3 there are. The order matters: the message has to be taken with
    // Next first, because the raw bytes begin only where it ends.
    EXPECT_EQ(assembler.TakeRaw(raw, sizeof raw), 3u);
    EXPECT_EQ(raw[0], 1);
    EXPECT_EQ(raw[2], 3);
}

} // namespace
