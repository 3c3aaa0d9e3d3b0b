/*
 * Checks the object ids inside a received message before its handler gets them. A table gives the
 * place and the required kind of an id by message type; AdmitNamedObjects walks it, looks each id
 * up with FindNamed and lets it stand, sets it to 0 or refuses the message. It works on the raw
 * payload, so the offsets must keep in step with the Build and Parse functions in messages.cpp.
 */
#include "net/messageobjects.h"

#include "net/spawn.h"
#include "platform/common/bytereader.h"

namespace net {
namespace kinds {
namespace {

// The class alone does not decide this kind: a cplayer object without a controller does not pass.
bool HasPlayerController(const core::CBase& object) {
    return PlayerControllerOf(&object) != nullptr;
}

bool HasHealth(const core::CBase& object) {
    return HealthOf(&object) != nullptr;
}

} // namespace

const core::ObjectKind Ship{"a player's ship", "cnetplayer"};
const core::ObjectKind FlyingShip{"a ship with a player controller", "cplayer", HasPlayerController};
const core::ObjectKind WeaponSystem{"a weapon system", "cweaponsys"};
const core::ObjectKind SceneObject{"a scene object", "cobj"};
// The class is that of SceneObject; HasHealth narrows it, so a health message about an object
// without a health controller is refused.
const core::ObjectKind WithHealth{"an object with health", "cobj", HasHealth};

} // namespace kinds

namespace {

// By type, in the order of the layouts; each id at its offset.
const NamedField ObjectFields[] = {
    {NETMSG_CHAT, 10, "a chat line", &kinds::Ship, false},
    {NETMSG_OBJECT_STATE, 10, "an object state", &kinds::SceneObject, false},
    {NETMSG_SPAWN_PLAYER, 10, "a spawn", &kinds::Ship, false},
    {NETMSG_REMOVE_OBJECT, 10, "a removal", &kinds::Ship, false},
    {NETMSG_RESPAWN, 10, "a respawn", &kinds::Ship, false},
    {NETMSG_FIRE_AT_TARGET_REQUEST, 10, "a shot request", &kinds::WeaponSystem, false},
    {NETMSG_FIRE_AT_TARGET_REQUEST, 14, "a shot request's target", &kinds::SceneObject, true},
    {NETMSG_FIRE_AT_TARGET, 10, "a shot", &kinds::WeaponSystem, false},
    {NETMSG_FIRE_AT_TARGET, 14, "a shot's target", &kinds::SceneObject, true},
    {NETMSG_FIRE_AT_TARGET, 22, "a shot's generator", &kinds::SceneObject, true},
    {NETMSG_FIRE_AT_TARGET, 26, "a shot's projectile", &kinds::SceneObject, false},
    {NETMSG_FIRE_AT_POINT_REQUEST, 10, "a shot request", &kinds::WeaponSystem, false},
    {NETMSG_FIRE_AT_POINT, 10, "a shot", &kinds::WeaponSystem, false},
    {NETMSG_FIRE_AT_POINT, 18, "a shot's generator", &kinds::SceneObject, true},
    {NETMSG_FIRE_AT_POINT, 22, "a shot's projectile", &kinds::SceneObject, false},
    {NETMSG_PLAYER_FIRE_REQUEST, 10, "a salvo request", &kinds::FlyingShip, false},
    {NETMSG_PLAYER_FIRE, 10, "a salvo", &kinds::FlyingShip, false},
    {NETMSG_HIT, 38, "a contact", &kinds::SceneObject, false},
    {NETMSG_HIT, 42, "a contact", &kinds::SceneObject, false},
    {NETMSG_HIT, 46, "a contact", &kinds::SceneObject, false},
    {NETMSG_HIT, 50, "a contact", &kinds::SceneObject, false},
    {NETMSG_HEALTH, 10, "a health message", &kinds::WithHealth, false},
    {NETMSG_SCRIPT_EVENT, 10, "a script event", &core::AnyObject, false},
};

} // namespace

std::span<const NamedField> NamedFields() {
    return ObjectFields;
}

bool AdmitNamedObjects(NetMessage& message, std::string& refusal) {
    refusal.clear();
    // The walk goes on after a match, because one type can have several rows: a shot at a target
    // has four. A refusal can therefore come after an earlier field was already set to 0, so a
    // refused message may have been changed.
    for (const NamedField& field : ObjectFields) {
        // Table offsets count the 10 header bytes, the payload does not: the projectile of a shot
        // at a target, at 26, is payload byte 16, the fifth number that BuildFireAtTarget writes.
        const size_t at = field.offset - HeaderSize;
        if (field.type != message.header.type || at + 4 > message.header.length)
            continue;
        const uint32_t id = platform::LoadLittle<uint32_t>(message.payload.data() + at);
        if (id == 0 && field.mayNameNone)
            continue;
        core::NotFound why = core::NotFound::None;
        if (core::FindNamed(core::Origin::OtherMachine, id, *field.kind, &why) != nullptr)
            continue;
        if (field.mayNameNone) {
            platform::StoreLittle<uint32_t>(message.payload.data() + at, 0);
            continue;
        }
        // An object that is not there is the message's own to miss, as it always was.
        if (why == core::NotFound::Nothing)
            continue;
        refusal = std::string(field.message) + " naming an object that is not " +
                  (why == core::NotFound::NotTheLevels ? "the level's" : field.kind->what);
        return false;
    }
    return true;
}

} // namespace net
