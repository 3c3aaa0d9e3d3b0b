/*
 * Measures the health of a group of objects and turns its changes into script events. Update waits
 * until the members are resolved, takes the mean from GetHealthPercent and compares it with
 * lastPercent, which AddObject may have raised in between; a fall fires the crossed thresholds,
 * then "cnthit". An event may delete the container, so its handle is kept and checked before
 * members are touched again. The mean counts all health controllers, the strongest and weakest
 * queries only each object's first.
 */
#include "sim/objhealthcontainer.h"

#include <algorithm>
#include <string>

#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "sim/healthctrl2.h"
#include "world/obj.h"

namespace sim {

namespace {

// Calls fn(percentage) for every health controller of the object; the number of them.
template <class Fn> int ForEachHealth(const world::CObj* object, Fn&& fn) {
    int n = 0;
    for (world::CCtrl2Instance* i = object->GetControllers(); i != nullptr; i = i->GetNext()) {
        // A controller without its template is not counted, so an object with only such
        // controllers reads as having none.
        auto* h = dynamic_cast<CHealthCtrl2Instance*>(i);
        if (h == nullptr || h->HealthTemplate() == nullptr)
            continue;
        fn(h->Percent());
        ++n;
    }
    return n;
}

} // namespace

// Applies the same test as ForEachHealth, so callers may follow HealthTemplate() of the result
// unchecked.
CHealthCtrl2Instance* CObjHealthContainer::FirstHealth(const world::CObj* object) {
    for (world::CCtrl2Instance* i = object->GetControllers(); i != nullptr; i = i->GetNext())
        if (auto* h = dynamic_cast<CHealthCtrl2Instance*>(i); h != nullptr && h->HealthTemplate() != nullptr)
            return h;
    return nullptr;
}

float CObjHealthContainer::ObjectPercent(const world::CObj* object) {
    float sum = 0;
    const int n = ForEachHealth(object, [&](float percent) { sum += percent; });
    return n > 0 ? std::clamp(sum / static_cast<float>(n), 0.0f, 100.0f) : 0.0f;
}

bool CObjHealthContainer::AddObject(const std::string& path) {
    // Gives the first step something to compare with: a member added at 100 that stands at 80 by
    // the next Update already counts as a hit. A path without an object yet changes nothing.
    if (const world::CObj* object = world::AsObj(core::LookupArgument(path)))
        lastPercent = std::max(lastPercent, ObjectPercent(object));
    // A new member's alive mark starts set (ContainerElement).
    return CObjContainer::AddObject(path);
}

float CObjHealthContainer::GetHealthPercent() {
    if (Count() <= 0)
        return 0;
    float sum = 0;
    int n = 0;
    bool killed = false;
    for (int32_t i = 0; i < Count(); ++i) {
        const world::CObj* object = GetObjectAt(i);
        // A member whose object is gone makes the whole group read 0, without a kill: scripts that delete a
        // destroyed ship take it out of the container ("delobj") as well.
        if (object == nullptr)
            return 0;
        float total = 0;
        // The mean is taken over controllers, not members: one member with two at 100 and another
        // with one at 40 give 240 / 3 = 80.
        const int count = ForEachHealth(object, [&](float percent) {
            sum += percent;
            total += percent;
        });
        if (count == 0)
            return -1;
        n += count;
        ContainerElement& element = elements_[static_cast<size_t>(i)];
        // The mark keeps a dead member from being reported again on the next call.
        if (total == 0 && element.alive) {
            element.alive = false;
            killed = true;
        }
    }
    if (n == 0)
        return 0;
    const float percent = std::clamp(sum / static_cast<float>(n), 0.0f, 100.0f);
    // Fired last, after the members have been read, because its script may delete the container;
    // only the local result is used afterwards.
    if (killed)
        FireEvent("cntkill");
    return percent;
}

void CObjHealthContainer::FireHealthEvents(float oldPercent, float newPercent) {
    const uint32_t self = GetHandle();
    for (const std::string& name : events.Crossed(oldPercent, newPercent)) {
        if (!core::IsAlive(this, self))
            return;
        FireEvent(name);
    }
}

bool CObjHealthContainer::Update(float) {
    // No health is measured and no event fires while any member is still pending.
    if (!IsResolved()) {
        UpdateIDs();
        if (!IsResolved())
            return true;
    }
    const uint32_t self = GetHandle();
    const float percent = GetHealthPercent();
    if (!core::IsAlive(this, self))
        return false;
    if (percent < 0)
        return false;
    // The first step without a baseline only stores the percentage, and a rise fires nothing.
    if (lastPercent > NoPercentage && percent < lastPercent) {
        FireHealthEvents(lastPercent, percent);
        if (!core::IsAlive(this, self))
            return false;
        FireEvent("cnthit");
        if (!core::IsAlive(this, self))
            return false;
    }
    lastPercent = percent;
    return true;
}

template <class Takes> world::CObj* CObjHealthContainer::FindMember(float start, Takes takes) {
    float best = start;
    world::CObj* result = nullptr;
    for (int32_t i = 0; i < Count(); ++i) {
        world::CObj* object = GetObjectAt(i);
        // One member without an object leaves the whole query unanswered, while inactive members
        // are skipped before their controllers matter.
        if (object == nullptr)
            return nullptr;
        if (!object->IsActive())
            continue;
        CHealthCtrl2Instance* h = FirstHealth(object);
        if (h == nullptr)
            return nullptr;
        const float percent = h->Percent();
        if (takes(*h, percent, best)) {
            best = percent;
            result = object;
        }
    }
    return result;
}

world::CObj* CObjHealthContainer::FindMaxHealthObject() {
    // Starting from 0 with a strict comparison, a group entirely at 0 gives null, and the earlier
    // of equals wins.
    return FindMember(0, [](const CHealthCtrl2Instance&, float percent, float best) { return percent > best; });
}

world::CObj* CObjHealthContainer::FindMinHealthObject() {
    // Starting at 101 lets a member at 100 qualify; of 30, 0 and 60 the one at 30 is taken.
    return FindMember(101, [](const CHealthCtrl2Instance& h, float percent, float best) {
        return h.HealthTemplate()->maxHealth != 0 && percent > 0 && percent < best;
    });
}

} // namespace sim
