#pragma once
// The keyframe effect controllers (below "cctrl2"): four small controllers that key-animate how lights, glows and
// coronas look and the camera's field of view.
//   CCoronaCtrl2 ("ccoronactrl2"): a corona's colour (blended) and size factors;
//   CGlowCtrl2 ("cglowctrl2"): a glow's (or aligned glow's) size factors, colour (blended) and spin;
//   CFovCtrl2 ("cfovctrl2"): a viewer's horizontal and vertical field of view, unclamped;
//   CLightCtrl2 ("clightctrl2"): a light's diffuse colour.
// Each template holds one shared sample list (made by its first sample command) and the playback defaults (repeat
// type, time scale, direction); each instance plays one sample track over the list and writes the interpolated
// values into its object every frame, also after a track has ended. Instances attach only to objects of their
// member's class (or a class derived from it). Tracks with fewer than two samples leave the object alone.
// Game thread only, inside the scene tick.
#include <cstdint>
#include <string_view>

#include "core/commandprototype.h"
#include "sim/sampletrack.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace sim {

// The colour blend of two packed colours: m = trunc(w * 255), each channel (b * m + a * (255 - m)) >> 8.
uint32_t BlendKeyColour(uint32_t a, uint32_t b, float w);
// A colour from R, G, B in 0..1 (each limited and rounded), alpha 255.
uint32_t KeyColour(float r, float g, float b);

class CEffectCtrl2Instance : public world::CCtrl2Instance {
public:
    explicit CEffectCtrl2Instance(std::string_view requiredClass) : requiredClass_(requiredClass) {}

    // Resets the track, then runs the template's "init".
    bool Init() override;
    // Advances the track and writes the values; false when inactive.
    bool Update(float dt) override;
    // Refuses objects not of the member's class.
    bool Attach(world::CObj* object, const core::CClassDescriptor* required) override;

    CSampleTrack track;

protected:
    // Writes the values between the track's current and next samples at weight w into the object.
    virtual void Apply(world::CObj& object, const CSampleList& list, float w) = 0;

private:
    std::string_view requiredClass_;
};

class CEffectCtrl2 : public world::CCtrl2 {
public:
    // Fills the instance: the track on the template's list (none yet: a track without samples), the repeat type
    // with a reset, the direction and the absolute time scale.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;
    // The list, made with that many values per sample on first use.
    CSampleList* EnsureSamples(int valueCount);
    CSampleList* Samples() const { return samples_.get(); }

    RepeatType repeatType = RepeatType::Loop;
    float timeScale = 1; // with its sign; instances take its absolute value
    bool backward = false;

    static CEffectCtrl2* Cast(core::CBase* object) { return dynamic_cast<CEffectCtrl2*>(object); }

protected:
    // A new instance of the member's kind.
    virtual CEffectCtrl2Instance* MakeInstance() const = 0;

private:
    SampleListPtr samples_;
};

class CCoronaCtrl2 : public CEffectCtrl2 {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    CEffectCtrl2Instance* MakeInstance() const override;
};

class CGlowCtrl2 : public CEffectCtrl2 {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    CEffectCtrl2Instance* MakeInstance() const override;
};

class CFovCtrl2 : public CEffectCtrl2 {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    CEffectCtrl2Instance* MakeInstance() const override;
};

class CLightCtrl2 : public CEffectCtrl2 {
public:
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

protected:
    CEffectCtrl2Instance* MakeInstance() const override;
};

} // namespace sim
