#pragma once
// The objects each message names. Every object id a message of a match carries, from the host to a client or from a
// client to the host, is found through the one resolver of what another machine names (core/namedobjects.h): only
// the running level's own objects, each of the kind that the message's layout gives it. NamedFields holds, by message
// type, where each id stands and what it must be; the client and the server hand a message on only once
// AdmitNamedObjects let every object it names through, and an id that may name none (a shot's target) names none when
// it finds none it reaches. The turret target inside a message 29, which stands where the bits before it say, is
// found the same way by the record that reads it (PlayerSyncObject). Game thread only.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/namedobjects.h"
#include "net/wire.h"

namespace net {

// The kinds of object the messages name.
namespace kinds {
// A player's ship ("cnetplayer"): spawned, removed, respawned, the sender of a chat line.
extern const core::ObjectKind Ship;
// A ship with a player controller ("cplayer"), whose weapon groups fire a salvo.
extern const core::ObjectKind FlyingShip;
// A weapon system ("cweaponsys").
extern const core::ObjectKind WeaponSystem;
// A scene object ("cobj"): a replicated object, a shot's target, projectile and generator, a contact's side.
extern const core::ObjectKind SceneObject;
// A scene object with a health controller.
extern const core::ObjectKind WithHealth;
} // namespace kinds

// An object id a message carries.
struct NamedField {
    uint32_t type;
    size_t offset;       // from the message's first byte, as the layouts count
    const char* message; // the message as a refusal names it: "a respawn"
    const core::ObjectKind* kind;
    bool mayNameNone; // 0, or an id that finds no object the message reaches, stands for none
};
std::span<const NamedField> NamedFields();

// Every object the message names, found through the resolver for another machine. False, with `refusal` saying why,
// when an id it must name finds an object it does not reach (one of the player's, or one of another kind): the
// message is refused whole. An id that may name none and finds none it reaches is set to 0 in the message. An id that
// finds no object at all (one that went meanwhile) stays for the message's handler, which ignores a message about an
// object that does not exist; a field beyond the payload stays for the message's parser, which refuses it.
bool AdmitNamedObjects(NetMessage& message, std::string& refusal);

} // namespace net
