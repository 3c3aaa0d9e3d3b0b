#pragma once
// What the kernel needs of the areas built above it (core/services.h has the rule). The first two are found on
// the objects themselves; the network sink and the engine hooks are services with a slot each.
#include <cstdint>
#include <string>
#include <string_view>

#include "math/types.h"

namespace core {

class CBase;

// The counters of the "objs" statistics walk.
struct ObjectCounts {
    uint32_t objects = 0;
    uint32_t events = 0;
    uint32_t ctrlTemplates = 0;
    uint32_t ctrlLiveInstances = 0;
    uint32_t ctrlInstances = 0;
    uint32_t ctrlActive = 0;
    uint32_t ctrlHealth = 0;
    uint32_t triggers = 0;
    uint32_t particleSystems = 0;
    uint32_t particleLooping = 0;
    uint32_t particleActive = 0;
    uint32_t meshes = 0;
    uint32_t soundSources = 0;
};

// What the kernel asks of a scene object (an object of class "cobj" or below).
class ISceneObject {
public:
    virtual ~ISceneObject() = default;
    // Sets the object's subtree flags from its own wishes; called on every new scene object after naming it
    // and before attaching it.
    virtual void RecomputeSubtreeFlags() = 0;
    // Adds the attached controller instances: all of them, the active ones, the health ones.
    virtual void CountControllers(uint32_t& all, uint32_t& active, uint32_t& health) const = 0;
};

// Class-specific figures of the "objs" walk that only the class can give.
class IStatisticsSource {
public:
    virtual ~IStatisticsSource() = default;
    // A controller template: the number of its live instances.
    virtual uint32_t LiveInstanceCount() const { return 0; }
    // A particle system: its loop switch and active flag.
    virtual bool IsLooping() const { return false; }
    virtual bool IsActive() const { return false; }
};

// What the engine asks of the network manager: whether a network game runs and this machine hosts it, the
// settings a client learned when it joined, and the messages that the lower areas send. Reached through
// core::GetNetworkSink(); without a network manager there is no network game.
//
// The host decides shots, hits and health and tells every client; a client asks the host to fire and reports
// its own player's keys. Every send does nothing outside its role (a broadcast on a client, a request on the
// host, anything in a single-player game), so callers test the role only where they act differently.
struct JoinAnswer {
    std::string levelName;
    std::string gameType;
    uint32_t levelVersion = 0;
    int32_t levelManagerHandle = 0;
    bool autoBalance = false;
    bool jetModeOnly = false;
    bool friendlyFire = false;
    uint8_t maxPlayers = 0;
};

// A weapon system's shot at a target as the host fired it: which projectile it took from its pool and where the
// projectile left; the rail end is where a rail weapon's forward ray met the terrain (zero otherwise).
struct NetShotAtTarget {
    uint32_t weaponSystem = 0;
    uint32_t target = 0; // 0: none
    uint32_t slot = 0;
    uint32_t generatorRoot = 0;
    uint32_t projectile = 0;
    math::Vec3 position;
    math::Quat rotation;
    math::Vec3 railEnd;
};

// A weapon system's shot toward the point origin + direction x distance; a client's request has no generator
// root and no projectile.
struct NetShotAtPoint {
    uint32_t weaponSystem = 0;
    uint32_t slot = 0;
    uint32_t generatorRoot = 0;
    uint32_t projectile = 0;
    float distance = 0;
    math::Vec3 origin;
    math::Vec3 direction;
};

// A player ship's charged shot: a client's request carries the charge time, the host's shot the shot count.
struct NetPlayerShot {
    uint32_t ship = 0;
    uint32_t group = 0; // the weapon group; a request always asks for group 0
    math::Vec3 aimPoint;
    float fireRange = 0;
    float chargeTime = 0;
    uint32_t shots = 0;
};

// One collision contact between two objects (and the sub-objects hit).
struct NetContact {
    float distance = 0;
    math::Vec3 direction;
    math::Vec3 point;
    uint32_t objectA = 0;
    uint32_t subObjectA = 0;
    uint32_t objectB = 0;
    uint32_t subObjectB = 0;
};

// A health controller's new health and the percentages around the change (both 0 when health was raised).
struct NetHealth {
    uint32_t object = 0;
    float health = 0;
    float oldPercent = 0;
    float newPercent = 0;
};

class INetworkSink {
public:
    virtual ~INetworkSink() = default;
    virtual bool IsMultiplayer() const = 0;
    virtual bool IsHost() const = 0;
    // A network game that this machine serves: multiplayer on and hosting.
    virtual bool IsHostingMultiplayer() const = 0;
    // Registers the object for synchronisation with the game server (on), or removes and deletes its record (off).
    // Only a running game server keeps such records; until one runs this does nothing.
    virtual void SetSyncObject(uint32_t /*handle*/, bool /*on*/) {}
    virtual void SetPlayerName(const std::string& name) = 0;
    virtual std::string GetPlayerName() const = 0;
    virtual int32_t ShipIndex() const = 0;
    // "DM" 0, "TDM" 1, "LMS" 2.
    virtual void SetGameTypeCode(int32_t code) = 0;
    // The client's join answer; false on the host.
    virtual bool GetJoinAnswer(JoinAnswer& answer) const = 0;
    // The server the player chose: an index into the located servers, or -1 with an IPv4 address and port.
    virtual void GetChosenServer(int32_t& /*index*/, uint32_t& /*address*/, uint16_t& /*port*/) const {}
    // The host: the name the server announces.
    virtual void SetServerName(const std::string& name) = 0;
    // The host: its own ship (from the pool of the ship index, or of a smaller one) into the level that starts, with
    // the record the server replicates it by; the level start calls it before it starts the server.
    virtual void SpawnOwnPlayer(int32_t shipIndex) = 0;
    // The client: the spawn request after loading (ship index, group, player name).
    virtual void SendSpawnRequest(int32_t shipIndex, int32_t group, const std::string& playerName) = 0;
    // The host: the script-event message for the object's handle and the event name, to every joined client.
    // A name the message cannot carry whole (more than 30 characters) is not sent.
    virtual void BroadcastScriptEvent(uint32_t handle, std::string_view eventName) = 0;

    // A client's requests to the host.
    virtual void SendFireAtTargetRequest(uint32_t weaponSystem, uint32_t target, uint32_t slot) = 0;
    virtual void SendFireAtPointRequest(const NetShotAtPoint& shot) = 0;
    virtual void SendPlayerFireRequest(const NetPlayerShot& shot) = 0;
    // The local player's action key went down or up; its afterburner went on or off.
    virtual void SendAction(bool down) = 0;
    virtual void SendBoost(bool on) = 0;

    // The host's decisions, to every client in the game.
    virtual void BroadcastFireAtTarget(const NetShotAtTarget& shot) = 0;
    virtual void BroadcastFireAtPoint(const NetShotAtPoint& shot) = 0;
    virtual void BroadcastPlayerFire(const NetPlayerShot& shot) = 0;
    // A projectile's hit.
    virtual void BroadcastHit(const NetContact& contact) = 0;
    virtual void BroadcastHealth(const NetHealth& health) = 0;
    // The host puts a player's ship back into the game: every client hears of it, the ship's lock is dropped and
    // its scripts dress it anew ("mpinit_own" or "mpinit_other").
    virtual void RespawnShip(uint32_t /*ship*/) {}
};

// The game-wide switches the built-in commands reach: the quit request and the statistics overlay. Reached
// through core::GetEngineHooks(); the game manager fills it.
class IEngineHooks {
public:
    virtual ~IEngineHooks() = default;
    virtual void RequestQuit() = 0;
    // Whether the game was asked to end (the window closed, a signal, "exit"): loops that wait for the player look
    // at it, so that a quit ends them too.
    virtual bool QuitRequested() const { return false; }
    virtual void SetStatisticsDisplay(bool on) = 0;
};

// How the running level holds an object as its own from the moment it exists (CObjManager::ClaimForLevel): not at all;
// as one of its trees, which the level's end deletes wherever it is then and whatever it is called; or as a manager the
// game made anew for the level, which the game releases itself.
enum class LevelClaim : uint8_t { None, Tree, Manager };

// What ends with the level that runs now, as its level manager knows it: the objects the level's end deletes with
// everything below them (its trees, its pools, the level manager itself) and the managers the game makes anew for
// every level. Its trees and managers it knows by identity: the kernel claims each for it as it comes into the tree
// (ClaimFor), and a new name or place changes nothing of that. Reached through core::GetLevelExtent(); without a level
// nothing ends with one.
class ILevelExtent {
public:
    // Whether the object is one of those the level knows without a claim (the level manager, a pool's entry); what lies
    // below it is asked about its ancestors (BelongsToLevel).
    virtual bool EndsWithLevel(const CBase& object) const = 0;
    // How the level holds the child that has just come into the parent's children, for good: one of its trees made
    // below the root, a manager made for it below "/sys", or none.
    virtual LevelClaim ClaimFor(const CBase& /*parent*/, const CBase& /*child*/) const { return LevelClaim::None; }

protected:
    ~ILevelExtent() = default;
};

} // namespace core
