/*
 * Stands in for the network when the engine is tested. Queries are answered from public fields
 * that the test fills, and the setters write to those same fields. Outgoing calls are kept in call
 * order, most of them as short text through Record, spawns and script events in lists of their
 * own. Nothing is delivered or answered by itself, so a test plays the other side by changing
 * fields.
 */
#pragma once
// A network sink that plays a network game as the test sets it up and records what the engine sends.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/interfaces.h"

namespace testsupport {

class FakeNetworkSink : public core::INetworkSink {
public:
    // These are answered independently: a test that plays a client must clear host itself, and
    // hosting does not follow from it.
    bool multiplayer = true;
    bool host = true;
    bool hosting = false; // the host's server runs
    bool hasAnswer = false;
    core::JoinAnswer answer;
    int32_t gameTypeCode = -1;
    std::string serverName;
    std::string playerName = "ace";
    // Changed only by the test; SpawnOwnPlayer leaves it as it is.
    int32_t shipIndex = 2;
    std::vector<std::string> spawnRequests;               // "ship/group/name"
    std::vector<int32_t> ownSpawns;                       // the host's own ship spawned, by ship index
    std::function<void(int32_t)> onOwnSpawn;              // run as the host's own ship is spawned
    std::vector<std::pair<uint32_t, std::string>> events; // script events sent: handle, name
    std::vector<std::string> sent;                        // every other message, by kind: "fireattarget 7", ...
    std::vector<core::NetPlayerShot> playerShots;         // the salvos broadcast, as sent

    bool IsMultiplayer() const override { return multiplayer; }
    bool IsHost() const override { return host; }
    bool IsHostingMultiplayer() const override { return hosting; }
    void SetPlayerName(const std::string& name) override { playerName = name; }
    std::string GetPlayerName() const override { return playerName; }
    int32_t ShipIndex() const override { return shipIndex; }
    void SetGameTypeCode(int32_t code) override { gameTypeCode = code; }
    bool GetJoinAnswer(core::JoinAnswer& out) const override {
        // Copied even when hasAnswer is false, so the caller's object is overwritten either way
        // and only the result tells whether an answer came.
        out = answer;
        return hasAnswer;
    }
    void SetServerName(const std::string& name) override { serverName = name; }
    void SpawnOwnPlayer(int32_t ship) override {
        // Recorded before the callback runs, so the callback already finds this ship at the end of
        // ownSpawns.
        ownSpawns.push_back(ship);
        if (onOwnSpawn)
            onOwnSpawn(ship);
    }
    void SendSpawnRequest(int32_t ship, int32_t group, const std::string& name) override {
        // Ship 2 in group 1 named "ace" becomes "2/1/ace".
        spawnRequests.push_back(std::to_string(ship) + "/" + std::to_string(group) + "/" + name);
    }
    void BroadcastScriptEvent(uint32_t handle, std::string_view name) override {
        // The name is copied into a string, as the view may not outlive the call.
        events.emplace_back(handle, std::string(name));
    }
    // Only the weapon system is kept; the other two arguments are ignored, so a test cannot check
    // them here.
    void SendFireAtTargetRequest(uint32_t weaponSystem, uint32_t, uint32_t) override {
        Record("fireattargetrequest", weaponSystem);
    }
    void SendFireAtPointRequest(const core::NetShotAtPoint& shot) override {
        Record("fireatpointrequest", shot.weaponSystem);
    }
    void SendPlayerFireRequest(const core::NetPlayerShot& shot) override { Record("playerfirerequest", shot.ship); }
    void SendAction(bool down) override { Record("action", down ? 1 : 0); }
    void SendBoost(bool on) override { Record("boost", on ? 1 : 0); }
    void BroadcastFireAtTarget(const core::NetShotAtTarget& shot) override {
        Record("fireattarget", shot.weaponSystem);
    }
    void BroadcastFireAtPoint(const core::NetShotAtPoint& shot) override { Record("fireatpoint", shot.weaponSystem); }
    void BroadcastPlayerFire(const core::NetPlayerShot& shot) override {
        // Noted twice: the text keeps its place among the other messages, and playerShots keeps
        // the whole shot. SendPlayerFireRequest keeps the text alone.
        Record("playerfire", shot.ship);
        playerShots.push_back(shot);
    }
    // Only the first object of the contact is recorded.
    void BroadcastHit(const core::NetContact& contact) override { Record("hit", contact.objectA); }
    void BroadcastHealth(const core::NetHealth& health) override { Record("health", health.object); }
    void RespawnShip(uint32_t ship) override { Record("respawn", ship); }

private:
    // Joins kind and number with one space: RespawnShip(4) gives "respawn 4". Requests and
    // broadcasts share the list and differ only in the kind, such as "fireatpointrequest" and
    // "fireatpoint".
    void Record(const char* kind, uint32_t value) { sent.push_back(std::string(kind) + " " + std::to_string(value)); }
};

} // namespace testsupport
