/*
 * Moves players' ships between their object pools and the scene. Both spawns look a ship up by its
 * path, fall back to random smaller types when it is missing, and share one take step that places
 * it, restores its health and sets its collision. The client's spawn then switches the player
 * controller off, while the host's activates the ship, marks it as its own and binds it to the
 * level, the Tcl variable and the camera. Removal hands a ship back by its handle. The remaining
 * functions prepare or read what a match exchanges: names, health, contacts and class checks.
 */
#include "net/spawn.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/configinfo.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/random.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/constants.h"
#include "net/netplayer.h"
#include "net/services.h"
#include "sim/collmgr.h"
#include "sim/healthctrl2.h"
#include "sim/services.h"
#include "terrain/levelmap.h"
#include "terrain/services.h"
#include "world/ctrl2instance.h"
#include "world/heapmgr.h"
#include "world/objflags.h"
#include "world/scene.h"
#include "world/services.h"
#include "world/viewer.h"

namespace net {
namespace {

constexpr uint16_t PlayerCollisionType = 32;
// The masks are sums of bits: 0x36 is 32 + 16 + 4 + 2, and 0x3E adds 8, the box. The 32 in both is
// PlayerCollisionType, so players' ships have each other in their masks.
constexpr uint16_t ClientShipMask = 0x36; // ray, sphere, terrain, player
constexpr uint16_t OwnShipMask = 0x3E;    // ray, sphere, box, terrain, player

world::CObj* FindPooledShip(uint32_t shipIndex, uint32_t number) {
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr || world::GetHeapMgr() == nullptr)
        return nullptr;
    // The pools' directory object.
    char path[256];
    // Type 3 with number 1 gives "/heap2/player-3/player-3_h001". The number is padded to three
    // digits and must match the names in the pools.
    std::snprintf(path, sizeof path, "/heap2/player-%u/player-%u_h%03u", shipIndex, shipIndex, number);
    return world::AsObj(kernel->Lookup(path));
}

// Takes the ship out of its pool into the scene at the landing place with player collision, whole.
world::CObj* TakeShip(world::CObj& ship, uint16_t mask, uint32_t place) {
    world::CHeapMgr* heap = world::GetHeapMgr();
    core::CBase* scene = world::GetScene();
    if (heap == nullptr || scene == nullptr)
        return nullptr;
    world::CObj* taken = heap->TakeById(ship.GetHandle(), scene, LandingPoint(place), math::Quat{}, "");
    if (taken == nullptr)
        return nullptr;
    MakeWhole(*taken);
    taken->SetCollision(true, true);
    taken->objectFlags |= world::objflag::CollisionOn;
    taken->collisionType = PlayerCollisionType;
    taken->collisionMask = mask;
    taken->SetCollision(true, false);
    taken->MarkDirty();
    if (auto* player = dynamic_cast<CNetPlayer*>(taken))
        player->Init();
    return taken;
}

} // namespace

// Works from the handle, because a pointer taken before the release could dangle after it. When
// the release is refused, nothing is switched off.
bool RemoveFromMatch(uint32_t ship) {
    world::CHeapMgr* heap = world::GetHeapMgr();
    if (heap == nullptr || !heap->ReleaseById(ship))
        return false;
    // The ship's "heap_exit" ran on the way back and may have deleted it. Only a ship waits inactive: a spawn takes
    // it active again, while the weapons take their pooled objects as they wait.
    if (world::CObj* waiting = world::AsObj(core::Resolve(ship));
        waiting != nullptr && PlayerControllerOf(waiting) != nullptr)
        waiting->SetActive(false);
    return true;
}

std::string MatchPlayerName(std::string_view name) {
    // An empty name holds no other character either, so it becomes "player" too. Blanks in front
    // of other text stay.
    if (name.find_first_not_of(" \t") == std::string_view::npos)
        return "player";
    return std::string(name.substr(0, MaxPlayerName));
}

// A missing object, a missing descriptor or an unknown class name all count as "not of the class".
bool IsOfClass(const core::CBase* object, const char* className) {
    core::CObjManager* kernel = core::GetObjManager();
    if (object == nullptr || kernel == nullptr || object->GetClassDescriptor() == nullptr)
        return false;
    core::CClassDescriptor* wanted = kernel->GetClass(className);
    return wanted != nullptr && object->GetClassDescriptor()->DerivesFrom(wanted);
}

world::CCtrl2Instance* PlayerControllerOf(const core::CBase* object) {
    core::CObjManager* kernel = core::GetObjManager();
    const world::CObj* obj = world::AsObj(object);
    if (obj == nullptr || kernel == nullptr)
        return nullptr;
    core::CClassDescriptor* ctrlClass = kernel->GetClass("cplayerctrl2");
    return ctrlClass != nullptr ? obj->FindController(ctrlClass) : nullptr;
}

sim::CHealthCtrl2Instance* HealthOf(const core::CBase* object) {
    const world::CObj* obj = world::AsObj(object);
    if (obj == nullptr)
        return nullptr;
    // Goes by the instance's C++ type, not by a class name as PlayerControllerOf does, so no
    // kernel is needed.
    for (world::CCtrl2Instance* c = obj->GetControllers(); c != nullptr; c = c->GetNext())
        if (auto* health = dynamic_cast<sim::CHealthCtrl2Instance*>(c))
            return health;
    return nullptr;
}

float HealthPercentOf(const world::CObj& ship) {
    if (!ship.IsActive())
        return 100.0f;
    sim::CHealthCtrl2Instance* health = HealthOf(&ship);
    if (health == nullptr)
        return 100.0f;
    float maximum = health->GetMaxHealth();
    // 50 of 200 gives 25. The test keeps a maximum of 0 from dividing.
    return maximum != 0.0f ? health->GetHealth() / maximum * 100.0f : 0.0f;
}

bool ApplyNetContact(const core::NetContact& contact) {
    sim::CCollMgr* collisions = sim::GetCollMgr();
    if (collisions == nullptr)
        return false;
    sim::RemoteHit hit;
    hit.distance = contact.distance;
    hit.normal = contact.direction;
    hit.point = contact.point;
    hit.firstNode = contact.objectA;
    hit.firstObject = contact.subObjectA;
    hit.secondNode = contact.objectB;
    hit.secondObject = contact.subObjectB;
    return collisions->ApplyRemoteHit(hit);
}

void MakeWhole(const world::CObj& ship) {
    // Unlike HealthOf, this does not stop at the first match. Both values are set, so no
    // difference between the old and the new health is left behind.
    for (world::CCtrl2Instance* c = ship.GetControllers(); c != nullptr; c = c->GetNext())
        if (auto* health = dynamic_cast<sim::CHealthCtrl2Instance*>(c))
            health->health = health->previousHealth = health->GetMaxHealth();
}

math::Vec3 LandingPoint(uint32_t place) {
    math::Vec3 point{0, 800.0f, 0};
    world::CLevelMap* map = world::GetLevelMap();
    if (map != nullptr) {
        // The centre is half the map's extent: 64 cells of 100 units put it at 3200. Without a map
        // the places lie around the origin, at height 800.
        const world::TerrainMap& terrain = map->Map();
        point.x = terrain.cellSize * static_cast<float>(terrain.cellsX) * 0.5f;
        point.z = terrain.cellSize * static_cast<float>(terrain.cellsZ) * 0.5f;
    }
    // Place 0 stays at the centre; the unsigned place - 1 below would wrap round for it. Place 3
    // is on ring 1 at a quarter turn, so x grows by 300; place 9 starts ring 2 at angle 0, so z
    // grows by 600.
    if (place > 0) {
        const uint32_t ring = (place - 1) / LandingRingPlaces + 1;
        const float angle = static_cast<float>((place - 1) % LandingRingPlaces) * (math::TwoPi / LandingRingPlaces);
        const float radius = LandingSpacing * static_cast<float>(ring);
        point.x += radius * std::sin(angle);
        point.z += radius * std::cos(angle);
    }
    // The height comes last, because it depends on the cell the ring offset has led to.
    if (map != nullptr)
        point.y = map->GetCellMaxHeight(point) + 800.0f;
    return point;
}

world::CObj* SpawnClientPlayer(uint32_t shipIndex, uint32_t slot) {
    for (;;) {
        if (world::CObj* ship = FindPooledShip(shipIndex, slot + 1)) {
            // The same slot + 1 is the ship's number in its pool and its landing place. A take
            // that fails ends the search with null; no smaller type is tried then.
            world::CObj* taken = TakeShip(*ship, ClientShipMask, slot + 1);
            // A pooled ship may wait with its controller on; on the host this one must not read the host's keys
            // and fire its weapons.
            if (world::CCtrl2Instance* control = PlayerControllerOf(taken))
                control->SetActive(false);
            return taken;
        }
        if (shipIndex == 0)
            return nullptr;
        // The remainder is below the old type, so the loop ends: after type 5 comes one of 0 to 4,
        // and after type 0 the search gives up.
        shipIndex = core::Rand() % shipIndex;
    }
}

world::CObj* SpawnOwnPlayer(uint32_t shipIndex) {
    game::CLevelMgr* level = game::GetLevelManager();
    // A player object without a player controller is no ship and stays where it is.
    if (world::CObj* previous = world::AsObj(level != nullptr ? level->GetPlayerObject() : nullptr);
        previous != nullptr && PlayerControllerOf(previous) != nullptr) {
        // The host's ship has number 0 in whichever pool it comes from, so the previous ship may
        // be the very one wanted now. It goes back before the lookup, with its controllers off.
        world::SetControllersActive(previous, false);
        if (world::CHeapMgr* heap = world::GetHeapMgr())
            heap->Release(previous);
    }
    world::CObj* found = nullptr;
    for (;;) {
        found = FindPooledShip(shipIndex, 0);
        if (found != nullptr || shipIndex == 0)
            break;
        shipIndex = core::Rand() % shipIndex;
    }
    if (found == nullptr)
        return nullptr;
    app::CConfigInfo* config = app::GetConfigInfo();
    const uint32_t group = config != nullptr ? static_cast<uint32_t>(config->GetInt(app::CFG_NET_PLAYERGROUP)) : 0;
    world::CObj* ship = TakeShip(*found, OwnShipMask, 0);
    if (ship == nullptr)
        return nullptr;
    // RemoveFromMatch leaves a ship inactive in its pool, so the spawn has to wake it.
    ship->SetActive(true);
    auto* player = dynamic_cast<CNetPlayer*>(ship);
    // These fields are set after TakeShip, which has already run the player's Init.
    if (player != nullptr) {
        player->group = group;
        player->own = true;
        if (CNetMgr* net = GetNetManager())
            player->playerName = MatchPlayerName(net->playerName);
    }
    if (world::CCtrl2Instance* control = PlayerControllerOf(ship))
        control->SetActive(true);
    if (level != nullptr)
        level->SetPlayer(ship->GetFullName());
    // Set before "mpinit_own" fires, so that the ship's script can already read it.
    if (core::CTclManager* tcl = core::GetTclManager(); tcl != nullptr && tcl->HasInterpreter())
        tcl->SetGlobal("PLAYER", ship->GetFullName());
    // The camera follows the host's ship, and the ship's scripts dress it as the machine's own.
    if (auto* viewer = dynamic_cast<world::CViewer*>(level != nullptr ? level->Viewer() : nullptr))
        viewer->Link(ship);
    // The ship's script may delete it.
    return ship->FireEventSurvives("mpinit_own") ? ship : nullptr;
}

} // namespace net
