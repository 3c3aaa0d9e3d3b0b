#pragma once
// The payload of every message type, byte for byte: one builder and one parser per layout.
//
// Builders fill the whole message (type, length, payload; the stamp stays NoStamp for the sender to set), cut
// every text to its field and never write more than 256 payload bytes. Parsers accept a message only when its
// type is the expected one, its length is the layout's (exactly, for the fixed layouts), every field lies inside
// the payload, every text ends with its NUL inside its field and every float is finite; names and chat lines
// come out with their control bytes removed (StripControlBytes). A parser that refuses leaves its output as it
// was.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/interfaces.h"
#include "math/types.h"
#include "net/wire.h"

namespace net {

// The longest texts the fields carry.
constexpr size_t MaxPingText = MaxPayload - 1;
constexpr size_t MaxDownloadName = 127;
constexpr size_t MaxChatText = 251;
constexpr size_t MaxLevelNameField = 128; // L, name and NUL
constexpr size_t MaxGameTypeField = 24;   // G, text and NUL
constexpr size_t SpawnRequestNameField = 128;
constexpr size_t MaxSpawnNameField = 128; // n, name and NUL
constexpr size_t MaxEventName = 30;
constexpr size_t MaxTclText = 255;

// The header alone: 19, 20, 23, 25 and the requests 24 and 27.
void BuildEmpty(NetMessage& m, uint32_t type);

// 21 and 22: the text and its NUL, cut to 255 characters.
void BuildPing(NetMessage& m, uint32_t type, std::string_view text);
bool ParsePing(const NetMessage& m, uint32_t type, std::string& text);

// 24, the server's answer: the file's size and name (the refusal is BuildEmpty).
struct LevelDownloadAnswer {
    uint32_t size = 0;
    std::string name;
};
void BuildLevelDownloadAnswer(NetMessage& m, const LevelDownloadAnswer& answer);
// False for the empty answer too.
bool ParseLevelDownloadAnswer(const NetMessage& m, LevelDownloadAnswer& answer);

// 26: the sender's ship and the text, cut to 251 characters.
struct ChatLine {
    uint32_t sender = 0;
    std::string text;
};
void BuildChat(NetMessage& m, const ChatLine& line);
bool ParseChat(const NetMessage& m, ChatLine& line);

// 27, the server's answer: pack id, level manager handle, flags, player limit, level name, game type.
void BuildJoinAnswer(NetMessage& m, const core::JoinAnswer& answer);
bool ParseJoinAnswer(const NetMessage& m, core::JoinAnswer& answer);

// 28: the client's clock when it asked, the server's when it answered (0 in the request).
struct ClockSync {
    uint32_t clientTime = 0;
    uint32_t serverTime = 0;
};
void BuildClockSync(NetMessage& m, const ClockSync& sync);
bool ParseClockSync(const NetMessage& m, ClockSync& sync);

// 29: the state of one replicated object. Which fields a message holds follows from its SyncDirtyBits, and what
// bit 0x04 means and whether the player block follows from the kind of record that wrote it.
enum class SyncKind { Plain, Spline, Physics, Player };

enum SyncDirtyBits : uint8_t {
    SYNC_POSITION = 0x01,
    SYNC_ROTATION = 0x02,
    SYNC_SCALE = 0x04,       // plain, physics and player kinds
    SYNC_NOT_RUNNING = 0x04, // spline kind: no data, the spline animation does not run
    SYNC_LINEAR_VELOCITY = 0x08,
    SYNC_ANGULAR_VELOCITY = 0x10,
};

enum PlayerControlBits : uint8_t {
    PLAYER_LEFT_FLAP = 0x01,
    PLAYER_RIGHT_FLAP = 0x02,
    PLAYER_LEFT_ENGINE = 0x04,
    PLAYER_RIGHT_ENGINE = 0x08,
    PLAYER_TURRET = 0x10,
    PLAYER_FLIGHT_MODE = 0x20,
};

// Control inputs travel as value x 127 in one signed byte.
int8_t EncodeControl(float value);
float DecodeControl(int8_t value);

struct PlayerBlock {
    uint8_t bits = 0; // PlayerControlBits
    int8_t leftFlap = 0;
    int8_t rightFlap = 0;
    int8_t leftEngineSpeed = 0;
    int8_t leftEngineTarget = 0;
    int8_t rightEngineSpeed = 0;
    int8_t rightEngineTarget = 0;
    int8_t gunHatch = 0; // always present
    uint32_t turretTarget = 0;
    uint8_t turretBehaviour = 0;
    uint8_t flightMode = 0; // FlightMode: 0 hover, 1 jet
};

struct ObjectState {
    uint32_t object = 0;
    uint8_t bits = 0; // SyncDirtyBits
    math::Vec3 position;
    math::Quat rotation;
    float scale = 1;
    math::Vec3 linearVelocity;
    math::Vec3 angularVelocity;
    PlayerBlock player; // player kind only
};
void BuildObjectState(NetMessage& m, SyncKind kind, const ObjectState& state);
bool ParseObjectState(const NetMessage& m, SyncKind kind, ObjectState& state);
// The object id at the head of a message 29 (the receiver's record is looked up before the kind is known).
bool PeekObjectStateId(const NetMessage& m, uint32_t& object);

// 30: ship index, group and player name (a 128-byte field, then 8 zero bytes).
struct SpawnRequest {
    uint32_t shipIndex = 0;
    uint32_t group = 0;
    std::string playerName;
};
void BuildSpawnRequest(NetMessage& m, const SpawnRequest& request);
bool ParseSpawnRequest(const NetMessage& m, SpawnRequest& request);

// 31: a ship handed out by the server.
struct SpawnPlayer {
    uint32_t ship = 0;
    math::Vec3 position;
    math::Quat rotation;
    bool own = false;
    uint32_t group = 0;
    float healthPercent = 100;
    std::string playerName;
};
void BuildSpawnPlayer(NetMessage& m, const SpawnPlayer& spawn);
bool ParseSpawnPlayer(const NetMessage& m, SpawnPlayer& spawn);

// 32 and 33: one object id.
void BuildObjectId(NetMessage& m, uint32_t type, uint32_t object);
bool ParseObjectId(const NetMessage& m, uint32_t type, uint32_t& object);

// 34: weapon system, target (0: none) and slot.
struct FireAtTargetRequest {
    uint32_t weaponSystem = 0;
    uint32_t target = 0;
    uint32_t slot = 0;
};
void BuildFireAtTargetRequest(NetMessage& m, const FireAtTargetRequest& request);
bool ParseFireAtTargetRequest(const NetMessage& m, FireAtTargetRequest& request);

// 35.
void BuildFireAtTarget(NetMessage& m, const core::NetShotAtTarget& shot);
bool ParseFireAtTarget(const NetMessage& m, core::NetShotAtTarget& shot);

// 36 (the request carries no generator root and no projectile) and 37.
void BuildFireAtPointRequest(NetMessage& m, const core::NetShotAtPoint& shot);
bool ParseFireAtPointRequest(const NetMessage& m, core::NetShotAtPoint& shot);
void BuildFireAtPoint(NetMessage& m, const core::NetShotAtPoint& shot);
bool ParseFireAtPoint(const NetMessage& m, core::NetShotAtPoint& shot);

// 38 (the last field is the charge time) and 39 (the last field is the shot count).
void BuildPlayerFireRequest(NetMessage& m, const core::NetPlayerShot& shot);
bool ParsePlayerFireRequest(const NetMessage& m, core::NetPlayerShot& shot);
void BuildPlayerFire(NetMessage& m, const core::NetPlayerShot& shot);
bool ParsePlayerFire(const NetMessage& m, core::NetPlayerShot& shot);

// 40.
void BuildHit(NetMessage& m, const core::NetContact& contact);
bool ParseHit(const NetMessage& m, core::NetContact& contact);

// 41.
void BuildHealth(NetMessage& m, const core::NetHealth& health);
bool ParseHealth(const NetMessage& m, core::NetHealth& health);

// 42: the object and the name of its event, at most 30 characters (a longer name is cut by the builder; a
// message with a longer one is refused).
struct ScriptEvent {
    uint32_t object = 0;
    std::string name;
};
void BuildScriptEvent(NetMessage& m, const ScriptEvent& event);
bool ParseScriptEvent(const NetMessage& m, ScriptEvent& event);

// 43: the Tcl text padded with NULs; length 255 for up to 255 characters, else 256.
void BuildTcl(NetMessage& m, std::string_view text);
bool ParseTcl(const NetMessage& m, std::string& text);

// 44: the action key went down (true) or up.
void BuildAction(NetMessage& m, bool down);
bool ParseAction(const NetMessage& m, bool& down);

// 45: the afterburner on or off.
void BuildBoost(NetMessage& m, bool on);
bool ParseBoost(const NetMessage& m, bool& on);

} // namespace net
