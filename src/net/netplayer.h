#pragma once
// CNetPlayer ("cnetplayer"): in a network game every player's ship is one of these, the one flown on this machine too.
// They are pre-built in the object pools "player-N" as "player-N_hKKK"; the number after the last "_h" is the player id
// (0 the host's ship, slot + 1 a client's). The class adds the player's name, group and score counters, forwards the
// collisions of a client's own ship to the server, keeps the clients' ships on the ground on the host, and lets the
// chat log and the player commands find a player by id.
#include <cstdint>
#include <string>

#include "actors/player.h"
#include "net/netmgr.h"

namespace net {

class CNetPlayer : public actors::CPlayer, public INetPlayer {
public:
    CNetPlayer();

    // The player id from the object's name (it stays -1 when the name has no "_"); no "init" event and no
    // controller start.
    bool Init() override;
    // On a host, for a client's ship: the ground contact and altitude band every frame.
    bool WantsUpdate() const override;
    bool Update(float dt) override;
    // A client leaves other players' collisions to the host and tells the host of its own ship's.
    void OnCollision(world::ContactRecord& contact) override;
    // The mesh, then over another player's ship its name tag: once a frame, in the ship's translucent draw of
    // the main view (the water's reflection draws both kinds at once and gets no tag).
    bool DrawMesh(render::FrameVisitContext& context, bool opaque, bool translucent, bool useShader) override;
    // Whether this ship's name shows to the local player: everyone's with "showallnames", else the ship aimed at,
    // else in a team game the teammates'.
    bool NameTagShown() const;
    // Tag colours: blue for group 0, red for the others.
    static constexpr uint32_t TagColourGroup0 = 0xA04040AFu;
    static constexpr uint32_t TagColourOther = 0xA0AF4040u;
    // The tag sits this many pixels above the ship's origin on the screen.
    static constexpr float TagLift = 30.0f;

    bool NetPlayerId(int32_t& id) const override {
        id = playerId;
        return true;
    }

    // INetPlayer
    int32_t PlayerId() const override { return playerId; }
    const std::string& PlayerName() const override { return playerName; }

    // The decimal number after the two characters that follow the last "_" of the name; false when none.
    static bool ParsePlayerId(const std::string& name, int32_t& id);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

    std::string playerName;
    uint32_t group = 0;
    int16_t frags = 0;
    int16_t deaths = 0;
    int32_t points = 0;
    int32_t playerId = -1;
    bool own = false;
};

} // namespace net
