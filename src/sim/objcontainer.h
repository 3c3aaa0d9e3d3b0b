#pragma once
// CObjContainer ("cobjcontainer", below "cbase"): a named, ordered list of scene objects that scripts fill
// ("addobj") and engine code queries: AI pilots and guns pick targets from containers, weapons and health
// controllers filter hits by them, triggers watch their members, the head-up display draws them.
//
// Each member is kept by the path it was added under and by its object's handle. The nearest-member searches, which
// AI pilots and guns run for every ship in every frame, ask the scene's index for the objects near the centre rather
// than walk every member (world/sceneindex.h): they find what the walk finds, the earlier member among equals. Scripts
// may add a path before its object exists: it stays at handle 0 and is looked up again later, but only while a level
// runs (the level manager's flag), and only once an object of a name along its path came into the tree or left it (or,
// for a relative path, the current object changed): nothing else can make a path find something, so the pending members
// cost a frame nothing while they wait, however many there are and whatever other names change, and a change looks up
// only the members it concerns. Handles are never reused: a member whose object was deleted names nothing, every query
// skips it, and it stays a member until removed. Level scripts keep containers under "/cnt", whose children the level
// manager updates every frame between the scene tick and the collision pass. Game thread only.
#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "game/interfaces.h"
#include "math/types.h"

namespace core {
class CObjManager;
}
namespace world {
class CObj;
class CScene;
} // namespace world

namespace sim {

struct ContainerElement {
    std::string name; // the path exactly as it was added
    uint32_t id = 0;  // the object's handle; 0 while unresolved
    // The health containers' mark: set until the member has been counted as killed.
    bool alive = true;
    uint32_t serial = 0; // the member's own number in its container, which its pending path waits under
    // Whose code named a pending member: another machine's names only its level's objects, also once the path finds
    // one later (core::MayReachNamed).
    core::Origin namedBy = core::Origin::ThisMachine;
};

class CObjContainer : public core::CBase, public game::IObjectContainer {
public:
    static constexpr int32_t NotFound = INT_MAX;

    // Appends a member for the path: an existing scene object once (under whatever path it was added before),
    // a missing path once per name. False when the path names something that is not a scene object.
    virtual bool AddObject(const std::string& path);
    // Retries the resolution while members are unresolved; true.
    virtual bool Update(float dt);
    void UpdateContainer(float dt) override { Update(dt); }

    // Looks up every unresolved member, once something happened that could let one be found; does nothing (and
    // leaves the container unresolved) while a level manager exists whose level is not running.
    void UpdateIDs();
    bool IsResolved() const { return resolved_; }

    int32_t Count() const { return static_cast<int32_t>(elements_.size()); }
    const std::vector<ContainerElement>& Elements() const { return elements_; }

    // Queries that resolve first while members are unresolved.
    uint32_t GetIdAt(int32_t index);
    world::CObj* GetObjectAt(int32_t index);
    int32_t IndexOfId(uint32_t id);
    // Queries that do not resolve.
    int32_t IndexOfName(std::string_view name) const;
    bool HasName(std::string_view name) const;
    int32_t CountActive() const;
    bool HasActiveObject() const;

    // The active member nearest to the centre within the range (a member exactly at the range is not taken,
    // the largest float does not limit); ties keep the earlier member; 0 when there is none.
    uint32_t FindClosest(const world::CObj* centre, float range);
    // The same inside the cone around the direction (a unit vector) whose cosine limit is given; a member within
    // 0.5 units is taken whatever its direction; a limit of 1 or more is FindClosest.
    uint32_t FindClosestInView(const world::CObj* centre, float range, const math::Vec3& direction, float cosineLimit);

    void RemoveByName(std::string_view path);
    void Clear();
    // Replaces the members by copies of the other's (names and handles).
    void CopyFrom(const CObjContainer& other);
    // Removes every member whose object exists and is inactive; the number removed.
    int32_t RemoveInactive();

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    // The nearest active member other than the centre whose squared distance is below the limit and that
    // takes(offset, squared distance) accepts, the earlier member of equal distances; 0 when there is none.
    template <class Takes> uint32_t Nearest(const world::CObj* centre, float limit, Takes takes);
    // Members were taken out (their positions shift): what the searches read of them is read again.
    void MembersMoved() { firstValid_ = elsewhereValid_ = false; }
    // The member at the position has an object now (added with it, or resolved).
    void MemberFound(size_t at);

    std::vector<ContainerElement> elements_;
    bool resolved_ = false;

private:
    void Append(const std::string& name, uint32_t id, core::Origin namedBy = core::Origin::ThisMachine);
    // The element is taken out: its name is counted no more, and a pending one waits no more.
    void Forget(const ContainerElement& element);
    // Looks the pending member up; it waits again when it still finds nothing, and stays pending for good when it finds
    // an object the code that named it may not reach.
    void Resolve(ContainerElement& element, core::CObjManager& kernel);
    // The position of the member with that serial, or NotFound.
    int32_t IndexOfSerial(uint32_t serial) const;

    // How many members have each name: whether one has it is known at once.
    std::unordered_map<std::string, uint32_t, core::NameHash, std::equal_to<>> nameCounts_;
    // What each pending member waits for before a look-up could find it.
    core::PathWait waiting_;
    uint32_t pending_ = 0;
    uint32_t nextSerial_ = 1;
    // Every pending member is looked up at the next resolution (the members were copied in, none waiting yet).
    bool lookAll_ = false;

    // What the searches read of the members, kept up as members come and read again after members were taken out:
    // the first position of each object's handle, and the first positions of the objects that were not children of
    // the scene (by handle) when it was read, with the count of the objects that had left the scene's index then. An
    // object that leaves the scene afterwards makes it read again.
    void ReadFirstPositions();
    void ReadElsewhere(const world::CScene& scene);
    bool firstValid_ = false;
    std::unordered_map<uint32_t, int32_t> firstOf_;
    bool elsewhereValid_ = false;
    uint32_t elsewhereScene_ = 0;
    uint64_t elsewhereDepartures_ = 0;
    std::vector<int32_t> elsewhere_;
};

// The container behind an object, or null.
CObjContainer* AsContainer(core::CBase* object);

} // namespace sim
