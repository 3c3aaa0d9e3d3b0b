#pragma once
// The health controller ("chealthctrl2", below "cctrl2"): hit points for a scene object. The template holds the
// defaults (maximum health, damage scale, the health type, the refresh time of energy), the table of health
// events and an optional hit-generator container; each object that attaches it gets a CHealthCtrl2Instance
// with its own health.
//
// Health falls through Damage (hits, actors, "dechealthpts"), SetHealth and SetHealthPercent; when it falls,
// the template's events whose thresholds were crossed run for the instance, and a game server tells its
// clients the new health (network message 41). A network client changes health only when the server says so.
// CHealthCtrl2 and CHealthCtrl2Instance are the bases of every controller that carries health: physics,
// vehicles, and the actors' AI, gun, player and projectile controllers. Game thread only.
#include <cfloat>
#include <cstdint>
#include <string_view>

#include "core/commandprototype.h"
#include "sim/healthevents.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"
#include "world/interfaces.h"

namespace sim {

class CObjContainer;

enum class HealthType : int32_t { Points = 0, Energy = 1 };

class CHealthCtrl2 : public world::CCtrl2 {
public:
    // With none, makes a health instance; then fills its health part from the defaults (health and previous
    // health the maximum, the scale and the hit generator); the attacker it keeps.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    // Fires the crossed events as script events of the template; the caller has made the instance current.
    void FireHealthEvents(float oldPercent, float newPercent);
    bool AddHealthEvent(std::string_view name, float threshold) { return events.Add(name, threshold); }
    // The value in percent of the maximum; 0 when the maximum is 0, which has no percentages.
    float Percent(float value) const { return maxHealth != 0 ? 100.0f / maxHealth * value : 0.0f; }

    HealthEventTable events;
    float maxHealth = 0;
    float scale = 1.0f;
    HealthType type = HealthType::Points;
    float refreshTime = FLT_MAX; // seconds an energy instance needs from 0 to the maximum
    uint32_t hitGenerator = 0;   // the container's handle; 0 for none

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();
};

class CHealthCtrl2Instance : public world::CCtrl2Instance, public world::IHealthTarget {
public:
    // The health step; returns IsActive.
    bool Update(float dt) override;
    world::IHealthTarget* AsHealth() override { return this; }

    float GetHealth() const override { return health; }
    float GetMaxHealth() const override {
        const CHealthCtrl2* t = HealthTemplate();
        return t != nullptr ? t->maxHealth : 0.0f;
    }
    void SetHealthActive(bool on) override { healthActive = on; }
    void SetAttacker(uint32_t handle) override { generator = handle; }
    bool TakesDamageFrom(uint32_t attacker) const override;
    // Subtracts amount x scale (health stays at 0 or above); when health fell, the crossed events fire and a
    // server sends message 41. Nothing on a network client or while health is switched off.
    void Damage(float amount) override;
    // The health Damage would leave before its floor at 0: health - amount x scale, where a scale of 0 deals no
    // damage whatever the amount (an infinite amount included).
    float HealthAfterDamage(float amount) const { return health - (scale != 0 ? amount * scale : 0.0f); }

    // A lower value is applied as damage of the difference; a higher one is taken as it is (not on a client).
    // Any number but a NaN, an infinity too: the percentages made of it are only compared.
    void SetHealth(float value) override;
    // Stores health decided elsewhere (by Damage, or by the server's message on a client) and fires the
    // crossed events when it fell.
    void SetHealthPercent(float value, float oldPercent, float newPercent);

    // The template as a health template, or null once it is gone.
    CHealthCtrl2* HealthTemplate() const;
    // Health in percent of the template's maximum; 0 without a template or with a maximum of 0.
    float Percent() const;

    float health = 0;
    float previousHealth = 0; // health at the end of the last health step: a fall is measured from here
    float scale = 1.0f;
    uint32_t generator = 0;    // the object that caused the last hit
    uint32_t hitGenerator = 0; // a container's handle: only its members' hits do damage
    bool healthActive = true;

protected:
    // Energy regenerates towards the maximum (active or not), then previous health := health.
    void HealthStep(float dt);

private:
    // Damage's steps once the health it leaves (before the floor at 0) is known.
    void ApplyDamage(float h);
};

} // namespace sim
