/*
 * Keeps an ordered list of scene objects by name and handle, including names whose object does not
 * exist yet, and finds the nearest active member to a point. A pending member has id 0 and is
 * counted in pending_; UpdateIDs fills in its handle once the name can be looked up, and the
 * queries that depend on ids call it first. Nearest searches the scene's spatial index and checks
 * separately the members that index does not hold. For this it relies on two caches, firstOf_ and
 * elsewhere_, which must be updated or dropped whenever members change.
 */
#include "sim/objcontainer.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"
#include "game/services.h"
#include "math/vector.h"
#include "world/obj.h"
#include "world/scene.h"
#include "world/services.h"

namespace sim {

// Null for a null object as well as for one of another class.
CObjContainer* AsContainer(core::CBase* object) {
    return dynamic_cast<CObjContainer*>(object);
}

// While a level manager exists but its level is not running, nothing is looked up and resolved_
// stays false, so the next query tries again.
void CObjContainer::UpdateIDs() {
    game::CLevelMgr* level = game::GetLevelManager();
    if (level != nullptr && !level->running) {
        resolved_ = false;
        return;
    }
    core::CObjManager* kernel = core::GetObjManager();
    if (kernel == nullptr) {
        resolved_ = pending_ == 0;
        return;
    }
    // After a copy the pending members are not registered in waiting_, so each one is looked up
    // once. Those still missing register themselves in Resolve, and later calls handle only woken
    // names.
    if (lookAll_) {
        lookAll_ = false;
        waiting_.Clear();
        for (ContainerElement& e : elements_)
            if (e.id == 0)
                Resolve(e, *kernel);
    } else {
        // Waiting names are tracked by serial and not by position, because removing a member
        // shifts the positions behind it. The id test skips a member that has been resolved
        // already.
        waiting_.TakeWoken([&](uint32_t serial) {
            const int32_t index = IndexOfSerial(serial);
            if (index != NotFound && elements_[static_cast<size_t>(index)].id == 0)
                Resolve(elements_[static_cast<size_t>(index)], *kernel);
        });
    }
    resolved_ = pending_ == 0;
}

// The element must be one of elements_ itself, not a copy, since its position is computed from its
// address. The id is stored before MemberFound is called, because that reads it back from the
// list.
void CObjContainer::Resolve(ContainerElement& e, core::CObjManager& kernel) {
    if (world::CObj* object = world::AsObj(kernel.Lookup(e.name))) {
        // A name may come to stand for an object that whoever added it is not allowed to reach.
        // Such a member keeps id 0 and stays counted as pending.
        if (!core::MayReachNamed(e.namedBy, *object, GetName() + ".addobj"))
            return;
        e.id = object->GetHandle();
        --pending_;
        MemberFound(static_cast<size_t>(&e - elements_.data()));
    } else {
        waiting_.Add(e.name, e.serial);
    }
}

int32_t CObjContainer::IndexOfSerial(uint32_t serial) const {
    // Serials are handed out at the end and members taken out keep the others' order: the members stand by serial.
    const auto it = std::lower_bound(elements_.begin(), elements_.end(), serial,
                                     [](const ContainerElement& e, uint32_t s) { return e.serial < s; });
    // With serials 0, 1, 4 and 7, a search for 4 gives position 2. A search for 5 stops at 7,
    // which does not match, so the result is NotFound.
    return it != elements_.end() && it->serial == serial ? static_cast<int32_t>(it - elements_.begin()) : NotFound;
}

bool CObjContainer::AddObject(const std::string& path) {
    // A member named by code from another machine is one of its level's objects (checked as the command's own object
    // is): what it names now is checked, and a name refused is not kept for later either.
    bool refused = false;
    core::CBase* found = core::LookupArgument(path, refused);
    if (refused)
        return false;
    if (found != nullptr) {
        world::CObj* object = world::AsObj(found);
        if (object == nullptr)
            return false;
        // Existing objects are compared by handle, so two different paths to one object make one
        // member. IndexOfId resolves pending names first, which also catches a member that was
        // waiting for this very object.
        if (IndexOfId(object->GetHandle()) == NotFound)
            Append(path, object->GetHandle());
        return true;
    }
    // Without an object there is only the name to compare. The running code's origin is kept with
    // it, so that the permission can be checked later, when the name resolves.
    if (!HasName(path)) {
        Append(path, 0, core::RunningOrigin());
        resolved_ = false;
        waiting_.Add(path, elements_.back().serial);
    }
    return true;
}

bool CObjContainer::Update(float) {
    if (!resolved_)
        UpdateIDs();
    return true;
}

uint32_t CObjContainer::GetIdAt(int32_t index) {
    if (!resolved_)
        UpdateIDs();
    // The cast turns a negative index into a very large one, so the single comparison rejects both
    // ends: -1 becomes 4294967295.
    return static_cast<uint32_t>(index) < elements_.size() ? elements_[static_cast<size_t>(index)].id : 0;
}

world::CObj* CObjContainer::GetObjectAt(int32_t index) {
    return core::Resolve<world::CObj>(GetIdAt(index));
}

int32_t CObjContainer::IndexOfId(uint32_t id) {
    if (!resolved_)
        UpdateIDs();
    // The map holds only ids that are positive as signed numbers. Others are found by walking the
    // list; asking for 0 gives the first pending member.
    if (static_cast<int32_t>(id) > 0) {
        ReadFirstPositions();
        auto it = firstOf_.find(id);
        return it != firstOf_.end() ? it->second : NotFound;
    }
    for (size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].id == id)
            return static_cast<int32_t>(i);
    return NotFound;
}

// The count by name answers a miss without walking the list. If a name occurs more than once, the
// first position is returned.
int32_t CObjContainer::IndexOfName(std::string_view name) const {
    if (!HasName(name))
        return NotFound;
    for (size_t i = 0; i < elements_.size(); ++i)
        if (elements_[i].name == name)
            return static_cast<int32_t>(i);
    return NotFound;
}

bool CObjContainer::HasName(std::string_view name) const {
    return nameCounts_.contains(name);
}

// Checks for no duplicates and does not register a pending name in waiting_. Callers do both where
// needed: AddObject adds the serial itself, CopyFrom sets lookAll_.
void CObjContainer::Append(const std::string& name, uint32_t id, core::Origin namedBy) {
    elements_.push_back(ContainerElement{name, id, true, nextSerial_++, namedBy});
    if (id != 0)
        MemberFound(elements_.size() - 1);
    ++nameCounts_[name];
    if (id == 0)
        ++pending_;
}

// Must run before the element is erased, as it still reads its name, id and serial. Names are
// counted because one can occur twice; the entry goes only with its last member.
void CObjContainer::Forget(const ContainerElement& element) {
    MembersMoved();
    auto it = nameCounts_.find(element.name);
    if (it != nameCounts_.end() && --it->second == 0)
        nameCounts_.erase(it);
    if (element.id == 0) {
        waiting_.Remove(element.serial);
        --pending_;
    }
}

int32_t CObjContainer::CountActive() const {
    int32_t n = 0;
    // Pending names are not looked up first, so a member counts only if its id was already
    // resolved and its object still exists.
    for (const ContainerElement& e : elements_)
        if (world::CObj* o = core::Resolve<world::CObj>(e.id); o != nullptr && o->IsActive())
            ++n;
    return n;
}

bool CObjContainer::HasActiveObject() const {
    return std::any_of(elements_.begin(), elements_.end(), [](const ContainerElement& e) {
        world::CObj* o = core::Resolve<world::CObj>(e.id);
        return o != nullptr && o->IsActive();
    });
}

namespace {

// The square root of the largest float: a range from here on is taken as it is, so FLT_MAX does not limit.
constexpr float SquarableRange = 1.8446744e19f;

} // namespace

void CObjContainer::MemberFound(size_t at) {
    const uint32_t id = elements_[at].id;
    // Without a valid map there is nothing to keep up to date: ReadFirstPositions will read this
    // member along with the rest.
    if (!firstValid_ || static_cast<int32_t>(id) <= 0)
        return;
    auto [it, added] = firstOf_.emplace(id, static_cast<int32_t>(at));
    if (!added) {
        // A pending member resolved to an object that a later member has already.
        if (it->second > static_cast<int32_t>(at)) {
            it->second = static_cast<int32_t>(at);
            elsewhereValid_ = false;
        }
        return;
    }
    if (!elsewhereValid_)
        return;
    const world::CScene* scene = core::Resolve<world::CScene>(elsewhereScene_);
    const world::CObj* o = core::Resolve<world::CObj>(id);
    if (scene == nullptr)
        elsewhereValid_ = false;
    else if (o != nullptr && !scene->Index().Holds(*o))
        elsewhere_.push_back(static_cast<int32_t>(at));
}

void CObjContainer::ReadFirstPositions() {
    if (firstValid_)
        return;
    firstOf_.clear();
    for (size_t i = 0; i < elements_.size(); ++i)
        if (static_cast<int32_t>(elements_[i].id) > 0)
            firstOf_.emplace(elements_[i].id, static_cast<int32_t>(i));
    firstValid_ = true;
    elsewhereValid_ = false;
}

void CObjContainer::ReadElsewhere(const world::CScene& scene) {
    ReadFirstPositions();
    const world::CSceneIndex& index = scene.Index();
    // The list of members outside the index belongs to one scene and is reused until a member
    // leaves that scene. Departures of other objects do not matter, but a false answer from
    // ForEachDepartureSince also forces a new list.
    bool current = elsewhereValid_ && elsewhereScene_ == scene.GetHandle();
    if (current && index.Departures() != elsewhereDepartures_) {
        // A member that left the scene stands in no cell the search reads: it must be walked.
        current = index.ForEachDepartureSince(elsewhereDepartures_, [&](uint32_t handle) {
            current = current && !firstOf_.contains(handle);
        }) && current;
    }
    elsewhereDepartures_ = index.Departures();
    if (current)
        return;
    elsewhere_.clear();
    for (const auto& [id, at] : firstOf_) {
        const world::CObj* o = core::Resolve<world::CObj>(id);
        // The map's order does not matter here, as Nearest settles equal distances by position.
        if (o != nullptr && !index.Holds(*o))
            elsewhere_.push_back(at);
    }
    elsewhereValid_ = true;
    elsewhereScene_ = scene.GetHandle();
}

namespace {

// A container of no more members than this is walked: the index would cost more.
constexpr size_t FewMembers = 16;

} // namespace

// The limit is a squared distance and is exclusive: with 25, a member exactly 5 away is not taken.
// The takes test can turn down a candidate and is asked last, only for one that would become the
// new best.
template <class Takes> uint32_t CObjContainer::Nearest(const world::CObj* centre, float limit, Takes takes) {
    if (!resolved_)
        UpdateIDs();
    // No squared distance is below a limit of 0 or less, nor below one that is no number.
    if (!(limit > 0))
        return 0;
    uint32_t best = 0;
    float bestD2 = limit;
    int32_t bestAt = NotFound;
    const math::Vec3 c = centre->GetPosition();
    // The walk takes a member nearer than the best so far: the nearest, and of equal distances the earlier.
    const auto consider = [&](int32_t at, uint32_t id) {
        world::CObj* o = core::Resolve<world::CObj>(id);
        if (o == nullptr || !o->IsActive() || o == centre)
            return;
        math::Vec3 d;
        math::Vec3Subtract(d, o->GetPosition(), c);
        const float d2 = math::Vec3Dot(d, d);
        // Ties are settled by position so that the result does not depend on visiting order.
        // Members 3 and 7 both at squared distance 25 give member 3, whether the index or the walk
        // meets it first.
        if (!(d2 < limit) || d2 > bestD2 || (d2 == bestD2 && best != 0 && at > bestAt) || !takes(d, d2))
            return;
        best = id;
        bestD2 = d2;
        bestAt = at;
    };
    // Starts from scratch because it may follow a search that was given up halfway and had already
    // set a best member.
    const auto walk = [&] {
        best = 0;
        bestD2 = limit;
        bestAt = NotFound;
        for (size_t i = 0; i < elements_.size(); ++i)
            if (static_cast<int32_t>(elements_[i].id) > 0)
                consider(static_cast<int32_t>(i), elements_[i].id);
        return best;
    };
    const world::CScene* scene = world::GetScene();
    if (elements_.size() <= FewMembers || scene == nullptr || core::GetObjManager() == nullptr)
        return walk();
    ReadElsewhere(*scene);
    // The search visits scene objects of every kind, so those without an entry in firstOf_ are
    // ignored. If it reports failure, its partial result is thrown away and the whole list is
    // walked.
    const bool searched = scene->Index().Search(c, limit, 2 * elements_.size() + 64, [&](world::CObj& o) {
        if (auto it = firstOf_.find(o.GetHandle()); it != firstOf_.end())
            consider(it->second, it->first);
        return bestD2;
    });
    if (!searched)
        return walk();
    for (int32_t at : elsewhere_)
        consider(at, elements_[static_cast<size_t>(at)].id);
    return best;
}

uint32_t CObjContainer::FindClosest(const world::CObj* centre, float range) {
    if (centre == nullptr)
        return 0;
    return Nearest(centre, range < SquarableRange ? range * range : range,
                   [](const math::Vec3&, float) { return true; });
}

// The direction is compared as given, so it needs unit length for cosineLimit to be a cosine. A
// limit of 1 or more drops the view test altogether.
uint32_t CObjContainer::FindClosestInView(const world::CObj* centre, float range, const math::Vec3& direction,
                                          float cosineLimit) {
    if (centre == nullptr)
        return 0;
    if (cosineLimit >= 1)
        return FindClosest(centre, range);
    return Nearest(centre, range < 3.4028235e38f ? range * range : range, [&](const math::Vec3& d, float d2) {
        const float distance = std::sqrt(d2);
        // Members within half a unit count as in view whatever their direction, which also keeps
        // the division below away from zero.
        if (distance <= 0.5f)
            return true;
        const math::Vec3 u{d.x / distance, d.y / distance, d.z / distance};
        // An offset of (3, 4, 0) has length 5 and becomes (0.6, 0.8, 0). Against direction (1, 0,
        // 0) that gives 0.6, which passes a limit of 0.5 and fails one of 0.7.
        return math::Vec3Dot(u, direction) >= cosineLimit;
    });
}

void CObjContainer::RemoveByName(std::string_view path) {
    const int32_t index = IndexOfName(path);
    if (index != NotFound) {
        // Forget comes first, while the element still exists; erase then closes the gap and keeps
        // the others in order, which IndexOfSerial depends on.
        Forget(elements_[static_cast<size_t>(index)]);
        elements_.erase(elements_.begin() + index);
    }
}

void CObjContainer::Clear() {
    MembersMoved();
    elements_.clear();
    nameCounts_.clear();
    waiting_.Clear();
    pending_ = 0;
    resolved_ = false;
    lookAll_ = false;
}

void CObjContainer::CopyFrom(const CObjContainer& other) {
    // Copying a container onto itself keeps it as it is.
    if (&other == this)
        return;
    Clear();
    // A pending member copied by another machine's code is named by it.
    const core::Origin copying = core::RunningOrigin();
    // Members get new serials here. One named by another machine's code keeps that origin even if
    // local code makes the copy, so copying does not widen what it may reach.
    for (const ContainerElement& e : other.elements_)
        Append(e.name, e.id, e.namedBy == core::Origin::OtherMachine ? e.namedBy : copying);
    lookAll_ = pending_ != 0;
}

int32_t CObjContainer::RemoveInactive() {
    const size_t before = elements_.size();
    std::erase_if(elements_, [&](const ContainerElement& e) {
        world::CObj* o = core::Resolve<world::CObj>(e.id);
        // A member whose object is pending or gone is kept; only an existing, inactive object is
        // taken out.
        if (o == nullptr || o->IsActive())
            return false;
        Forget(e);
        return true;
    });
    return static_cast<int32_t>(before - elements_.size());
}

} // namespace sim
