#include "sim/healthctrl2.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core/interfaces.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "sim/objcontainer.h"
#include "world/obj.h"

namespace sim {

namespace {

// A running network game that this machine joined: its health follows the server's messages only.
bool IsNetworkClient() {
    core::INetworkSink* net = core::GetNetworkSink();
    return net != nullptr && net->IsMultiplayer() && !net->IsHost();
}

void BroadcastHealth(uint32_t object, float health, float oldPercent, float newPercent) {
    core::INetworkSink* net = core::GetNetworkSink();
    if (net == nullptr || !net->IsHostingMultiplayer())
        return;
    net->BroadcastHealth(core::NetHealth{object, health, oldPercent, newPercent});
}

} // namespace

world::CCtrl2Instance* CHealthCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    if (instance == nullptr)
        instance = new CHealthCtrl2Instance;
    if (auto* i = dynamic_cast<CHealthCtrl2Instance*>(instance)) {
        i->health = i->previousHealth = maxHealth;
        i->scale = scale;
        i->hitGenerator = hitGenerator;
    }
    return instance;
}

void CHealthCtrl2::FireHealthEvents(float oldPercent, float newPercent) {
    const uint32_t self = GetHandle();
    for (const std::string& name : events.Crossed(oldPercent, newPercent)) {
        // An event script may delete the template.
        core::CObjManager* kernel = core::GetObjManager();
        if (kernel == nullptr || kernel->GetObjectByHandle(self) != this)
            return;
        CBase::FireEvent(name);
    }
}

CHealthCtrl2* CHealthCtrl2Instance::HealthTemplate() const {
    return dynamic_cast<CHealthCtrl2*>(GetTemplate());
}

float CHealthCtrl2Instance::Percent() const {
    CHealthCtrl2* t = HealthTemplate();
    return t != nullptr ? t->Percent(health) : 0.0f;
}

void CHealthCtrl2Instance::HealthStep(float dt) {
    CHealthCtrl2* t = HealthTemplate();
    if (t != nullptr && t->type == HealthType::Energy && dt > 0) {
        // A refresh time of 0 refills at once (maximum / 0); a negative one drains the health at the same rate, down
        // to 0 at most (a health a setter put below 0 stays where it is). Either way the step fires no event: the
        // health it leaves is the one later damage is measured from.
        float gain = t->refreshTime == 0 ? INFINITY : t->maxHealth / t->refreshTime * dt;
        if (std::isnan(gain))
            gain = 0;
        float h = std::min(t->maxHealth, health + gain);
        if (gain < 0)
            h = std::max(h, std::min(health, 0.0f));
        health = h;
    }
    previousHealth = health;
}

bool CHealthCtrl2Instance::Update(float dt) {
    const bool active = IsActive();
    HealthStep(dt);
    return active;
}

bool CHealthCtrl2Instance::TakesDamageFrom(uint32_t attacker) const {
    // A container that was deleted filters nothing.
    CObjContainer* filter = core::Resolve<CObjContainer>(hitGenerator);
    return filter == nullptr || filter->IndexOfId(attacker) != INT_MAX;
}

void CHealthCtrl2Instance::Damage(float amount) {
    if (std::isnan(amount))
        return;
    ApplyDamage(HealthAfterDamage(amount));
}

void CHealthCtrl2Instance::ApplyDamage(float h) {
    if (IsNetworkClient() || !healthActive)
        return;
    // Any damage brings health to 0 at most, an infinite one too.
    if (!(h > 0))
        h = 0;
    health = h;
    if (h >= previousHealth)
        return;
    CHealthCtrl2* t = HealthTemplate();
    const float oldPercent = t != nullptr ? t->Percent(previousHealth) : 0.0f;
    const float newPercent = t != nullptr ? t->Percent(h) : 0.0f;
    // The clients hear of the damage before the events run: an event that raises the health again (a ship shot
    // down and sent back into the match) sends its own message, which must reach them after this one.
    const world::CObj* object = GetObject();
    BroadcastHealth(object != nullptr ? object->GetHandle() : 0, h, oldPercent, newPercent);
    AddRef();
    SetHealthPercent(h, oldPercent, newPercent);
    core::ReleaseRef(this);
}

void CHealthCtrl2Instance::SetHealth(float value) {
    if (std::isnan(value))
        return;
    if (value < health) {
        // From an infinite health the difference is infinite too, and health - difference x scale is no number for
        // a scale above 0. It is health x (1 - scale) + value x scale: infinite below the scale 1, the value at 1,
        // and past 0 (so 0) above it.
        float h = HealthAfterDamage(health - value);
        if (std::isnan(h))
            h = scale < 1 ? health : scale > 1 ? 0.0f : value;
        ApplyDamage(h);
        return;
    }
    if (IsNetworkClient())
        return;
    health = value;
    const world::CObj* object = GetObject();
    BroadcastHealth(object != nullptr ? object->GetHandle() : 0, value, 0, 0);
}

void CHealthCtrl2Instance::SetHealthPercent(float value, float oldPercent, float newPercent) {
    const bool falling = value < previousHealth;
    previousHealth = health = value;
    if (falling)
        RunOnBehalf([&](world::CCtrl2* t) {
            if (auto* h = dynamic_cast<CHealthCtrl2*>(t))
                h->FireHealthEvents(oldPercent, newPercent);
            return true;
        });
}

} // namespace sim
