/*
 * Turns the values of a match into message payloads and back. A Build function writes its fields
 * through Payload, whose Finish sets the header and copies the bytes into the message; the
 * matching Parse function checks the type, reads the same fields in the same order through Fields
 * and returns false on malformed input. The layouts carry no field tags, so a change to one side
 * of a pair must be made to the other, and to the offsets in messageobjects.cpp where an object id
 * moves. Builders report no trouble: they cut long text and oversized payloads silently.
 */
#include "net/messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/common/bytereader.h"

namespace net {
namespace {

// Collects a payload and hands it to the message, cut to the payload area.
class Payload {
public:
    Payload() : w(bytes) {}
    // Replaces the whole message: the header goes back to its defaults before type and length are
    // set, and the payload is zeroed so that bytes of an earlier use do not stay behind the new
    // ones. Bytes past MaxPayload are dropped without a sign to the caller.
    void Finish(NetMessage& m, uint32_t type) {
        m.header = NetMessageHeader{};
        m.header.type = type;
        m.payload.fill(0);
        size_t n = std::min(bytes.size(), MaxPayload);
        if (n != 0)
            std::memcpy(m.payload.data(), bytes.data(), n);
        m.header.length = static_cast<uint16_t>(n);
    }
    void Vec3(const math::Vec3& v) {
        w.F32(v.x);
        w.F32(v.y);
        w.F32(v.z);
    }
    void Quat(const math::Quat& q) {
        w.F32(q.x);
        w.F32(q.y);
        w.F32(q.z);
        w.F32(q.w);
    }

    // Must stay above w: members are built in order of declaration, and the constructor hands
    // bytes to the writer.
    std::vector<uint8_t> bytes;
    platform::ByteWriter w;
};

// Reads a payload field by field; every float must be finite.
class Fields {
public:
    explicit Fields(const NetMessage& m) : r(m.Payload()) {}

    // A NaN or infinity also clears ok, since the reader itself took four bytes without trouble
    // and would still report success to Done. The output is left as it was on failure.
    bool F32(float& out) {
        float v;
        if (!r.F32(v) || !std::isfinite(v)) {
            ok = false;
            return false;
        }
        out = v;
        return true;
    }
    bool Vec3(math::Vec3& v) { return F32(v.x) && F32(v.y) && F32(v.z); }
    bool Quat(math::Quat& q) { return F32(q.x) && F32(q.y) && F32(q.z) && F32(q.w); }
    bool U32(uint32_t& v) { return r.U32(v); }
    bool U8(uint8_t& v) { return r.U8(v); }
    bool I8(int8_t& v) { return r.I8(v); }
    // Text whose NUL lies within the next `field` bytes.
    bool Text(size_t field, std::string& out) { return r.CString(out, field); }
    // Every field read without failure and nothing left over.
    bool Done() const { return ok && r.Ok() && r.AtEnd(); }

    platform::ByteReader r;
    bool ok = true;
};

// For layouts of fixed size. A parser that goes on to read exactly this many bytes needs no call
// to Done.
bool Is(const NetMessage& m, uint32_t type, size_t length) {
    return m.header.type == type && m.header.length == length;
}

// Counts bytes, so a cut can fall inside a multi-byte character.
std::string Cut(std::string_view text, size_t max) {
    return std::string(text.substr(0, std::min(text.size(), max)));
}

} // namespace

void BuildEmpty(NetMessage& m, uint32_t type) {
    Payload p;
    p.Finish(m, type);
}

void BuildPing(NetMessage& m, uint32_t type, std::string_view text) {
    Payload p;
    p.w.CString(Cut(text, MaxPingText));
    p.Finish(m, type);
}

// Done is not asked, so bytes after the NUL are accepted and ignored. The text may be longer than
// MaxPingText and keeps its control bytes.
bool ParsePing(const NetMessage& m, uint32_t type, std::string& text) {
    if (m.header.type != type)
        return false;
    Fields f(m);
    std::string t;
    if (!f.Text(MaxPayload, t))
        return false;
    text = std::move(t);
    return true;
}

// The announced length leaves out the NUL, unlike those of the join answer and the spawn, which
// count it. For "ab.qrf" the length is 6 and 7 bytes follow, a payload of 15.
void BuildLevelDownloadAnswer(NetMessage& m, const LevelDownloadAnswer& answer) {
    std::string name = Cut(answer.name, MaxDownloadName);
    Payload p;
    p.w.U32(answer.size);
    p.w.U32(static_cast<uint32_t>(name.size()));
    p.w.CString(name);
    p.Finish(m, NETMSG_LEVEL_DOWNLOAD);
}

bool ParseLevelDownloadAnswer(const NetMessage& m, LevelDownloadAnswer& answer) {
    if (m.header.type != NETMSG_LEVEL_DOWNLOAD)
        return false;
    Fields f(m);
    uint32_t size = 0, nameLength = 0;
    std::string name;
    // The limit must be checked before 1 is added below; otherwise a length of 0xFFFFFFFF would
    // wrap to 0.
    if (!f.U32(size) || !f.U32(nameLength) || nameLength > MaxDownloadName)
        return false;
    // The name fills its announced length exactly and ends the payload with its NUL.
    if (!f.Text(nameLength + 1, name) || name.size() != nameLength || !f.Done())
        return false;
    answer.size = size;
    answer.name = std::move(name);
    return true;
}

void BuildChat(NetMessage& m, const ChatLine& line) {
    Payload p;
    p.w.U32(line.sender);
    p.w.CString(Cut(line.text, MaxChatText));
    p.Finish(m, NETMSG_CHAT);
}

bool ParseChat(const NetMessage& m, ChatLine& line) {
    if (m.header.type != NETMSG_CHAT)
        return false;
    Fields f(m);
    uint32_t sender = 0;
    std::string text;
    if (!f.U32(sender) || !f.Text(MaxChatText + 1, text) || !f.Done())
        return false;
    line.sender = sender;
    line.text = StripControlBytes(text);
    return true;
}

// Both lengths count the NUL, which is why the texts are cut to one byte less than their field
// limits. A level "abc" announces 4, an empty text 1.
void BuildJoinAnswer(NetMessage& m, const core::JoinAnswer& answer) {
    std::string level = Cut(answer.levelName, MaxLevelNameField - 1);
    std::string gameType = Cut(answer.gameType, MaxGameTypeField - 1);
    Payload p;
    p.w.U32(answer.levelVersion);
    p.w.U32(static_cast<uint32_t>(answer.levelManagerHandle));
    // Three switches share one byte: auto balance and friendly fire without jet mode give 0x01 |
    // 0x04 = 0x05. ParseJoinAnswer tests the same bits and ignores the other five.
    p.w.U8(static_cast<uint8_t>((answer.autoBalance ? 0x01 : 0) | (answer.jetModeOnly ? 0x02 : 0) |
                                (answer.friendlyFire ? 0x04 : 0)));
    p.w.U8(answer.maxPlayers);
    p.w.U16(static_cast<uint16_t>(level.size() + 1));
    p.w.U16(static_cast<uint16_t>(gameType.size() + 1));
    p.w.CString(level);
    p.w.CString(gameType);
    p.Finish(m, NETMSG_JOIN);
}

bool ParseJoinAnswer(const NetMessage& m, core::JoinAnswer& answer) {
    if (m.header.type != NETMSG_JOIN)
        return false;
    Fields f(m);
    uint32_t pack = 0, levelManager = 0;
    uint8_t flags = 0, maxPlayers = 0;
    uint16_t levelField = 0, typeField = 0;
    if (!f.U32(pack) || !f.U32(levelManager) || !f.U8(flags) || !f.U8(maxPlayers) || !f.r.U16(levelField) ||
        !f.r.U16(typeField))
        return false;
    if (levelField < 1 || levelField > MaxLevelNameField || typeField < 1 || typeField > MaxGameTypeField)
        return false;
    std::string level, gameType;
    std::span<const uint8_t> levelBytes, typeBytes;
    if (!f.r.Bytes(levelField, levelBytes) || !f.r.Bytes(typeField, typeBytes) || !f.Done())
        return false;
    // One reader for each field keeps a level name without a NUL from running on into the game
    // type. A text that ends early is accepted, and the rest of its field is ignored.
    platform::ByteReader levelReader(levelBytes), typeReader(typeBytes);
    if (!levelReader.CString(level, levelField) || !typeReader.CString(gameType, typeField))
        return false;
    answer.levelVersion = pack;
    answer.levelManagerHandle = static_cast<int32_t>(levelManager);
    answer.autoBalance = (flags & 0x01) != 0;
    answer.jetModeOnly = (flags & 0x02) != 0;
    answer.friendlyFire = (flags & 0x04) != 0;
    answer.maxPlayers = maxPlayers;
    answer.levelName = StripControlBytes(level);
    answer.gameType = StripControlBytes(gameType);
    return true;
}

void BuildClockSync(NetMessage& m, const ClockSync& sync) {
    Payload p;
    p.w.U32(sync.clientTime);
    p.w.U32(sync.serverTime);
    p.Finish(m, NETMSG_CLOCK_SYNC);
}

bool ParseClockSync(const NetMessage& m, ClockSync& sync) {
    if (!Is(m, NETMSG_CLOCK_SYNC, 8))
        return false;
    Fields f(m);
    ClockSync s;
    if (!f.U32(s.clientTime) || !f.U32(s.serverTime))
        return false;
    sync = s;
    return true;
}

// 0.5 scales to 63.5 and is sent as 63; 2.0 scales to 254 and is sent as 127.
int8_t EncodeControl(float value) {
    // Truncated toward zero; a value outside -1..1 (or not a number) must not overflow the byte.
    float scaled = value * 127.0f;
    // A negated test, so that NaN, for which the comparison is false, lands here too and is sent
    // as 0. A value of -1.01 scales to -128.27 and becomes -128.
    if (!(scaled > -128.0f))
        return scaled != scaled ? 0 : -128;
    if (scaled > 127.0f)
        return 127;
    return static_cast<int8_t>(static_cast<int>(scaled));
}

// Not an exact inverse: 0.5 comes back as 63 / 127, about 0.496, and -128 gives about -1.008,
// slightly below -1.
float DecodeControl(int8_t value) {
    return static_cast<float>(value) / 127.0f;
}

namespace {

// BuildObjectState masks with these bits and ParseObjectState refuses others, because the bits
// decide which fields follow and where. A value outside the enum allows none.
uint8_t AllowedBits(SyncKind kind) {
    switch (kind) {
    case SyncKind::Plain:
    case SyncKind::Spline:
        return SYNC_POSITION | SYNC_ROTATION | SYNC_SCALE;
    case SyncKind::Physics:
    case SyncKind::Player:
        return SYNC_POSITION | SYNC_ROTATION | SYNC_SCALE | SYNC_LINEAR_VELOCITY | SYNC_ANGULAR_VELOCITY;
    }
    return 0;
}

constexpr uint8_t AllPlayerBits = PLAYER_LEFT_FLAP | PLAYER_RIGHT_FLAP | PLAYER_LEFT_ENGINE | PLAYER_RIGHT_ENGINE |
                                  PLAYER_TURRET | PLAYER_FLIGHT_MODE;

} // namespace

// Only the parts whose bits are set are written, so the size varies: a Plain state with position
// alone takes 4 + 1 + 12 = 17 bytes, a Player state with all bits 61 + 14 = 75. The kind itself is
// not sent.
void BuildObjectState(NetMessage& m, SyncKind kind, const ObjectState& s) {
    const uint8_t bits = s.bits & AllowedBits(kind);
    Payload p;
    p.w.U32(s.object);
    p.w.U8(bits);
    if (bits & SYNC_POSITION)
        p.Vec3(s.position);
    if (bits & SYNC_ROTATION)
        p.Quat(s.rotation);
    // A Spline keeps its scale bit in the byte but sends no value for it. ParseObjectState makes
    // the same exception; without it the two would disagree by 4 bytes.
    if ((bits & SYNC_SCALE) && kind != SyncKind::Spline)
        p.w.F32(s.scale);
    if (bits & SYNC_LINEAR_VELOCITY)
        p.Vec3(s.linearVelocity);
    if (bits & SYNC_ANGULAR_VELOCITY)
        p.Vec3(s.angularVelocity);
    if (kind == SyncKind::Player) {
        const PlayerBlock& b = s.player;
        const uint8_t pb = b.bits & AllPlayerBits;
        p.w.U8(pb);
        if (pb & PLAYER_LEFT_FLAP)
            p.w.U8(static_cast<uint8_t>(b.leftFlap));
        if (pb & PLAYER_RIGHT_FLAP)
            p.w.U8(static_cast<uint8_t>(b.rightFlap));
        if (pb & PLAYER_LEFT_ENGINE) {
            p.w.U8(static_cast<uint8_t>(b.leftEngineSpeed));
            p.w.U8(static_cast<uint8_t>(b.leftEngineTarget));
        }
        if (pb & PLAYER_RIGHT_ENGINE) {
            p.w.U8(static_cast<uint8_t>(b.rightEngineSpeed));
            p.w.U8(static_cast<uint8_t>(b.rightEngineTarget));
        }
        // Has no bit of its own and is sent whatever the player bits say, so the smallest player
        // block is 2 bytes: the bits and this.
        p.w.U8(static_cast<uint8_t>(b.gunHatch));
        if (pb & PLAYER_TURRET) {
            p.w.U32(b.turretTarget);
            p.w.U8(b.turretBehaviour);
        }
        if (pb & PLAYER_FLIGHT_MODE)
            p.w.U8(b.flightMode);
    }
    p.Finish(m, NETMSG_OBJECT_STATE);
}

// The kind must be the one the sender used; PeekObjectStateId gives the id beforehand, with which
// a caller can look up the object. Parts whose bits are clear keep the defaults of ObjectState, so
// the bits must be looked at before a value is used.
bool ParseObjectState(const NetMessage& m, SyncKind kind, ObjectState& state) {
    if (m.header.type != NETMSG_OBJECT_STATE)
        return false;
    Fields f(m);
    ObjectState s;
    if (!f.U32(s.object) || !f.U8(s.bits) || (s.bits & ~AllowedBits(kind)) != 0)
        return false;
    if ((s.bits & SYNC_POSITION) && !f.Vec3(s.position))
        return false;
    if ((s.bits & SYNC_ROTATION) && !f.Quat(s.rotation))
        return false;
    if ((s.bits & SYNC_SCALE) && kind != SyncKind::Spline && !f.F32(s.scale))
        return false;
    if ((s.bits & SYNC_LINEAR_VELOCITY) && !f.Vec3(s.linearVelocity))
        return false;
    if ((s.bits & SYNC_ANGULAR_VELOCITY) && !f.Vec3(s.angularVelocity))
        return false;
    if (kind == SyncKind::Player) {
        PlayerBlock& b = s.player;
        if (!f.U8(b.bits) || (b.bits & ~AllPlayerBits) != 0)
            return false;
        if ((b.bits & PLAYER_LEFT_FLAP) && !f.I8(b.leftFlap))
            return false;
        if ((b.bits & PLAYER_RIGHT_FLAP) && !f.I8(b.rightFlap))
            return false;
        if ((b.bits & PLAYER_LEFT_ENGINE) && !(f.I8(b.leftEngineSpeed) && f.I8(b.leftEngineTarget)))
            return false;
        if ((b.bits & PLAYER_RIGHT_ENGINE) && !(f.I8(b.rightEngineSpeed) && f.I8(b.rightEngineTarget)))
            return false;
        if (!f.I8(b.gunHatch))
            return false;
        if ((b.bits & PLAYER_TURRET) && !(f.U32(b.turretTarget) && f.U8(b.turretBehaviour)))
            return false;
        // FlightMode has two values.
        if ((b.bits & PLAYER_FLIGHT_MODE) && !(f.U8(b.flightMode) && b.flightMode <= 1))
            return false;
    }
    if (!f.Done())
        return false;
    state = s;
    return true;
}

// Reads the first 4 bytes and checks nothing behind them: a true result does not mean that
// ParseObjectState will accept the message.
bool PeekObjectStateId(const NetMessage& m, uint32_t& object) {
    if (m.header.type != NETMSG_OBJECT_STATE)
        return false;
    Fields f(m);
    return f.U32(object);
}

// The name is cut to the full field, not to one byte less, so a name that fills it has no NUL
// there; the 8 zeros behind it supply one.
void BuildSpawnRequest(NetMessage& m, const SpawnRequest& request) {
    std::string name = Cut(request.playerName, SpawnRequestNameField);
    Payload p;
    p.w.U32(request.shipIndex);
    p.w.U32(request.group);
    p.w.U32(static_cast<uint32_t>(name.size()));
    p.w.FixedString(name, SpawnRequestNameField);
    p.w.Zeros(8);
    p.Finish(m, NETMSG_SPAWN_REQUEST);
}

bool ParseSpawnRequest(const NetMessage& m, SpawnRequest& request) {
    if (!Is(m, NETMSG_SPAWN_REQUEST, 148))
        return false;
    Fields f(m);
    SpawnRequest out;
    uint32_t nameLength = 0;
    if (!f.U32(out.shipIndex) || !f.U32(out.group) || !f.U32(nameLength) || nameLength > SpawnRequestNameField)
        return false;
    // The reserved bytes end a name that fills its field; without a NUL in either the message is refused.
    std::string name;
    if (!f.Text(SpawnRequestNameField + 8, name))
        return false;
    // The search for the NUL may have run into the reserved bytes, so characters found there are
    // cut off again.
    out.playerName = StripControlBytes(Cut(name, SpawnRequestNameField));
    request = std::move(out);
    return true;
}

void BuildSpawnPlayer(NetMessage& m, const SpawnPlayer& spawn) {
    std::string name = Cut(spawn.playerName, MaxSpawnNameField - 1);
    Payload p;
    p.w.U32(spawn.ship);
    p.Vec3(spawn.position);
    p.Quat(spawn.rotation);
    p.w.U32(spawn.own ? 1 : 0);
    p.w.U32(spawn.group);
    p.w.F32(spawn.healthPercent);
    p.w.U32(static_cast<uint32_t>(name.size() + 1));
    p.w.CString(name);
    p.Finish(m, NETMSG_SPAWN_PLAYER);
}

bool ParseSpawnPlayer(const NetMessage& m, SpawnPlayer& spawn) {
    if (m.header.type != NETMSG_SPAWN_PLAYER)
        return false;
    Fields f(m);
    SpawnPlayer out;
    uint32_t own = 0, field = 0;
    if (!f.U32(out.ship) || !f.Vec3(out.position) || !f.Quat(out.rotation) || !f.U32(own) || !f.U32(out.group) ||
        !f.F32(out.healthPercent) || !f.U32(field))
        return false;
    // 48 is the sum of what precedes the name: ship 4, position 12, rotation 16, own 4, group 4,
    // health 4 and name length 4. A name of 5 letters announces 6 and makes a payload of 54. This
    // match replaces Done, and a name that ends before its field does is accepted.
    if (field < 1 || field > MaxSpawnNameField || m.header.length != 48 + field)
        return false;
    std::string name;
    if (!f.Text(field, name))
        return false;
    out.own = own != 0;
    out.playerName = StripControlBytes(name);
    spawn = std::move(out);
    return true;
}

void BuildObjectId(NetMessage& m, uint32_t type, uint32_t object) {
    Payload p;
    p.w.U32(object);
    p.Finish(m, type);
}

bool ParseObjectId(const NetMessage& m, uint32_t type, uint32_t& object) {
    if (!Is(m, type, 4))
        return false;
    Fields f(m);
    return f.U32(object);
}

void BuildFireAtTargetRequest(NetMessage& m, const FireAtTargetRequest& request) {
    Payload p;
    p.w.U32(request.weaponSystem);
    p.w.U32(request.target);
    p.w.U32(request.slot);
    p.Finish(m, NETMSG_FIRE_AT_TARGET_REQUEST);
}

bool ParseFireAtTargetRequest(const NetMessage& m, FireAtTargetRequest& request) {
    if (!Is(m, NETMSG_FIRE_AT_TARGET_REQUEST, 12))
        return false;
    Fields f(m);
    FireAtTargetRequest r;
    if (!f.U32(r.weaponSystem) || !f.U32(r.target) || !f.U32(r.slot))
        return false;
    request = r;
    return true;
}

// The weapon system, target, generator and projectile stand at payload bytes 0, 4, 12 and 16.
// AdmitNamedObjects finds them there by offset, so a new order here must be carried over to its
// table.
void BuildFireAtTarget(NetMessage& m, const core::NetShotAtTarget& shot) {
    Payload p;
    p.w.U32(shot.weaponSystem);
    p.w.U32(shot.target);
    p.w.U32(shot.slot);
    p.w.U32(shot.generatorRoot);
    p.w.U32(shot.projectile);
    p.Vec3(shot.position);
    p.Quat(shot.rotation);
    p.Vec3(shot.railEnd);
    p.Finish(m, NETMSG_FIRE_AT_TARGET);
}

bool ParseFireAtTarget(const NetMessage& m, core::NetShotAtTarget& shot) {
    if (!Is(m, NETMSG_FIRE_AT_TARGET, 60))
        return false;
    Fields f(m);
    core::NetShotAtTarget s;
    if (!f.U32(s.weaponSystem) || !f.U32(s.target) || !f.U32(s.slot) || !f.U32(s.generatorRoot) ||
        !f.U32(s.projectile) || !f.Vec3(s.position) || !f.Quat(s.rotation) || !f.Vec3(s.railEnd))
        return false;
    shot = s;
    return true;
}

// generatorRoot and projectile are not sent, and ParseFireAtPointRequest leaves them at their
// defaults. BuildFireAtPoint sends both, hence its 44 bytes against 36 here.
void BuildFireAtPointRequest(NetMessage& m, const core::NetShotAtPoint& shot) {
    Payload p;
    p.w.U32(shot.weaponSystem);
    p.w.U32(shot.slot);
    p.w.F32(shot.distance);
    p.Vec3(shot.origin);
    p.Vec3(shot.direction);
    p.Finish(m, NETMSG_FIRE_AT_POINT_REQUEST);
}

bool ParseFireAtPointRequest(const NetMessage& m, core::NetShotAtPoint& shot) {
    if (!Is(m, NETMSG_FIRE_AT_POINT_REQUEST, 36))
        return false;
    Fields f(m);
    core::NetShotAtPoint s;
    if (!f.U32(s.weaponSystem) || !f.U32(s.slot) || !f.F32(s.distance) || !f.Vec3(s.origin) || !f.Vec3(s.direction))
        return false;
    shot = s;
    return true;
}

void BuildFireAtPoint(NetMessage& m, const core::NetShotAtPoint& shot) {
    Payload p;
    p.w.U32(shot.weaponSystem);
    p.w.U32(shot.slot);
    p.w.U32(shot.generatorRoot);
    p.w.U32(shot.projectile);
    p.w.F32(shot.distance);
    p.Vec3(shot.origin);
    p.Vec3(shot.direction);
    p.Finish(m, NETMSG_FIRE_AT_POINT);
}

bool ParseFireAtPoint(const NetMessage& m, core::NetShotAtPoint& shot) {
    if (!Is(m, NETMSG_FIRE_AT_POINT, 44))
        return false;
    Fields f(m);
    core::NetShotAtPoint s;
    if (!f.U32(s.weaponSystem) || !f.U32(s.slot) || !f.U32(s.generatorRoot) || !f.U32(s.projectile) ||
        !f.F32(s.distance) || !f.Vec3(s.origin) || !f.Vec3(s.direction))
        return false;
    shot = s;
    return true;
}

namespace {

// Request and shot share one layout of 28 bytes in which the last 4 differ: a charge time as a
// float in the request, a shot count as an integer in the other. Only the type tells them apart.
void BuildPlayerShot(NetMessage& m, uint32_t type, const core::NetPlayerShot& shot) {
    Payload p;
    p.w.U32(shot.ship);
    // A group set by the caller is not sent in a request. Its 4 bytes still are, which keeps the
    // later fields at the same offsets in both messages.
    p.w.U32(type == NETMSG_PLAYER_FIRE_REQUEST ? 0 : shot.group);
    p.Vec3(shot.aimPoint);
    p.w.F32(shot.fireRange);
    if (type == NETMSG_PLAYER_FIRE_REQUEST)
        p.w.F32(shot.chargeTime);
    else
        p.w.U32(shot.shots);
    p.Finish(m, type);
}

bool ParsePlayerShot(const NetMessage& m, uint32_t type, core::NetPlayerShot& shot) {
    if (!Is(m, type, 28))
        return false;
    Fields f(m);
    core::NetPlayerShot s;
    if (!f.U32(s.ship) || !f.U32(s.group) || !f.Vec3(s.aimPoint) || !f.F32(s.fireRange))
        return false;
    if (type == NETMSG_PLAYER_FIRE_REQUEST ? !f.F32(s.chargeTime) : !f.U32(s.shots))
        return false;
    shot = s;
    return true;
}

} // namespace

void BuildPlayerFireRequest(NetMessage& m, const core::NetPlayerShot& shot) {
    BuildPlayerShot(m, NETMSG_PLAYER_FIRE_REQUEST, shot);
}

bool ParsePlayerFireRequest(const NetMessage& m, core::NetPlayerShot& shot) {
    return ParsePlayerShot(m, NETMSG_PLAYER_FIRE_REQUEST, shot);
}

void BuildPlayerFire(NetMessage& m, const core::NetPlayerShot& shot) {
    BuildPlayerShot(m, NETMSG_PLAYER_FIRE, shot);
}

bool ParsePlayerFire(const NetMessage& m, core::NetPlayerShot& shot) {
    return ParsePlayerShot(m, NETMSG_PLAYER_FIRE, shot);
}

// Distance, direction and point take 28 bytes, so the four ids start at payload byte 28, which is
// message byte 38 in the table of AdmitNamedObjects.
void BuildHit(NetMessage& m, const core::NetContact& c) {
    Payload p;
    p.w.F32(c.distance);
    p.Vec3(c.direction);
    p.Vec3(c.point);
    p.w.U32(c.objectA);
    p.w.U32(c.subObjectA);
    p.w.U32(c.objectB);
    p.w.U32(c.subObjectB);
    p.Finish(m, NETMSG_HIT);
}

bool ParseHit(const NetMessage& m, core::NetContact& contact) {
    if (!Is(m, NETMSG_HIT, 44))
        return false;
    Fields f(m);
    core::NetContact c;
    if (!f.F32(c.distance) || !f.Vec3(c.direction) || !f.Vec3(c.point) || !f.U32(c.objectA) || !f.U32(c.subObjectA) ||
        !f.U32(c.objectB) || !f.U32(c.subObjectB))
        return false;
    contact = c;
    return true;
}

void BuildHealth(NetMessage& m, const core::NetHealth& h) {
    Payload p;
    p.w.U32(h.object);
    p.w.F32(h.health);
    p.w.F32(h.oldPercent);
    p.w.F32(h.newPercent);
    p.Finish(m, NETMSG_HEALTH);
}

// The numbers are checked for being finite, not for their range: a negative health passes.
bool ParseHealth(const NetMessage& m, core::NetHealth& health) {
    if (!Is(m, NETMSG_HEALTH, 16))
        return false;
    Fields f(m);
    core::NetHealth h;
    if (!f.U32(h.object) || !f.F32(h.health) || !f.F32(h.oldPercent) || !f.F32(h.newPercent))
        return false;
    health = h;
    return true;
}

void BuildScriptEvent(NetMessage& m, const ScriptEvent& event) {
    Payload p;
    p.w.U32(event.object);
    p.w.CString(Cut(event.name, MaxEventName));
    p.Finish(m, NETMSG_SCRIPT_EVENT);
}

// The name may be empty and keeps its control bytes; StripControlBytes is not called here as it is
// for chat.
bool ParseScriptEvent(const NetMessage& m, ScriptEvent& event) {
    if (m.header.type != NETMSG_SCRIPT_EVENT)
        return false;
    Fields f(m);
    ScriptEvent e;
    if (!f.U32(e.object) || !f.Text(MaxEventName + 1, e.name) || !f.Done())
        return false;
    event = std::move(e);
    return true;
}

// Text of up to MaxTclText bytes goes out in an area of that size, longer text in one of
// MaxPayload. ParseTcl reads no more than the first MaxTclText bytes of either.
void BuildTcl(NetMessage& m, std::string_view text) {
    std::string t = Cut(text, MaxPayload);
    Payload p;
    p.w.FixedString(t, t.size() <= MaxTclText ? MaxTclText : MaxPayload);
    p.Finish(m, NETMSG_TCL);
}

bool ParseTcl(const NetMessage& m, std::string& text) {
    // An area of 0 bytes would have no last byte to hold the NUL.
    if (m.header.type != NETMSG_TCL || m.header.length == 0)
        return false;
    // The last byte of the area is forced to NUL: at most 255 characters, whatever the length says.
    Fields f(m);
    f.r.FixedString(std::min<size_t>(m.header.length, MaxTclText), text);
    return true;
}

void BuildAction(NetMessage& m, bool down) {
    Payload p;
    p.w.U32(down ? 1 : 0);
    p.Finish(m, NETMSG_ACTION);
}

bool ParseAction(const NetMessage& m, bool& down) {
    uint32_t value = 0;
    if (!Is(m, NETMSG_ACTION, 4))
        return false;
    Fields f(m);
    if (!f.U32(value))
        return false;
    // Just 1 means down; another number, such as 2, counts as up. ParseBoost differs: there every
    // value but 0 means on.
    down = value == 1;
    return true;
}

void BuildBoost(NetMessage& m, bool on) {
    Payload p;
    p.w.U8(on ? 1 : 0);
    p.Finish(m, NETMSG_BOOST);
}

bool ParseBoost(const NetMessage& m, bool& on) {
    uint8_t value = 0;
    if (!Is(m, NETMSG_BOOST, 1))
        return false;
    Fields f(m);
    if (!f.U8(value))
        return false;
    on = value != 0;
    return true;
}

} // namespace net
