/*
 * Plays keyframe tracks into coronas, glows, viewers and lights. A template's Instantiate makes or
 * refills an instance, whose track shares the template's sample list but keeps its own position.
 * Update then advances the track and passes the weight between two samples to Apply, where each
 * kind of instance writes its own fields. Attach has to accept the object first, so that its class
 * fits what Apply casts to.
 */
#include "sim/effectctrl2.h"

#include <bit>
#include <cmath>

#include "effects/corona.h"
#include "effects/glow.h"
#include "world/light.h"
#include "world/viewer.h"
#include "world/worldclasses.h"

namespace sim {

// Expects w in 0..1; above 1, 255 - m would wrap around. Dividing by 256 instead of 255 rounds
// down: from 0 to 255 at w = 0.5, m is 127 and the channel 32385 >> 8 = 126, and an unchanged 255
// comes out as 254.
uint32_t BlendKeyColour(uint32_t a, uint32_t b, float w) {
    const auto m = static_cast<uint32_t>(w * 255.0f);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        out |= (((cb * m + ca * (255 - m)) >> 8) & 0xFF) << shift;
    }
    return out;
}

// Alpha takes the top byte, then red, green and blue, so pure red is 0xFFFF0000.
uint32_t KeyColour(float r, float g, float b) {
    return 0xFF000000u | world::ChannelByte(r) << 16 | world::ChannelByte(g) << 8 | world::ChannelByte(b);
}

namespace {

// The track must have a valid pair, since its two positions index the list directly; Update checks
// this before it calls Apply.
float Lerp(const CSampleList& list, const CSampleTrack& t, int k, float w) {
    const float a = list.Value(static_cast<size_t>(t.current), k);
    const float b = list.Value(static_cast<size_t>(t.next), k);
    return a + w * (b - a);
}

// Reads value k as a packed colour, not a number, so that the four channels blend separately.
uint32_t BlendWord(const CSampleList& list, const CSampleTrack& t, int k, float w) {
    return BlendKeyColour(list.Word(static_cast<size_t>(t.current), k), list.Word(static_cast<size_t>(t.next), k), w);
}

// The corona and glow keys: x, y, colour, spin.
class CoronaInstance : public CEffectCtrl2Instance {
public:
    CoronaInstance() : CEffectCtrl2Instance("ccorona") {}

protected:
    // Uses values 0 to 2 of a key; the spin in value 3 is applied to glows only.
    void Apply(world::CObj& object, const CSampleList& list, float w) override {
        auto* corona = dynamic_cast<world::CCorona*>(&object);
        if (corona == nullptr)
            return;
        corona->sizeFactorX = Lerp(list, track, 0, w);
        corona->sizeFactorY = Lerp(list, track, 1, w);
        corona->SetColor(BlendWord(list, track, 2, w));
    }
};

class GlowInstance : public CEffectCtrl2Instance {
public:
    GlowInstance() : CEffectCtrl2Instance("cglow") {}

protected:
    void Apply(world::CObj& object, const CSampleList& list, float w) override {
        auto* glow = dynamic_cast<world::CGlow*>(&object);
        if (glow == nullptr)
            return;
        glow->sizeFactorX = Lerp(list, track, 0, w);
        glow->sizeFactorY = Lerp(list, track, 1, w);
        glow->colour = BlendWord(list, track, 2, w);
        glow->spin = Lerp(list, track, 3, w);
    }
};

class FovInstance : public CEffectCtrl2Instance {
public:
    FovInstance() : CEffectCtrl2Instance("cviewer") {}

protected:
    // One value per sample drives both angles, so they are equal after each write.
    void Apply(world::CObj& object, const CSampleList& list, float w) override {
        if (auto* viewer = dynamic_cast<world::CViewer*>(&object))
            viewer->fovX = viewer->fovY = Lerp(list, track, 0, w);
    }
};

class LightInstance : public CEffectCtrl2Instance {
public:
    LightInstance() : CEffectCtrl2Instance("clight") {}

protected:
    // The colour is three plain floats here, so it is interpolated without the byte rounding of
    // BlendKeyColour.
    void Apply(world::CObj& object, const CSampleList& list, float w) override {
        auto* light = dynamic_cast<world::CLight*>(&object);
        if (light == nullptr)
            return;
        light->colour = math::Vec3{Lerp(list, track, 0, w), Lerp(list, track, 1, w), Lerp(list, track, 2, w)};
        light->alpha = Lerp(list, track, 3, w);
    }
};

} // namespace

// ---- the instance ----------------------------------------------------------------------------------------------

bool CEffectCtrl2Instance::Init() {
    track.Reset();
    return CCtrl2Instance::Init();
}

bool CEffectCtrl2Instance::Update(float dt) {
    if (!IsActive())
        return false;
    world::CObj* object = GetObject();
    // Still returns true: with nothing to write the instance stays active, and can start playing
    // once it has an object and enough samples.
    if (object == nullptr || track.Count() < 2 || !track.HasPair())
        return true;
    const float w = track.Advance(dt);
    // Advance moves the track's positions, so the pair is checked again before Apply indexes the
    // list with them.
    if (track.HasPair())
        Apply(*object, *track.samples, w);
    return true;
}

// Two classes must fit: the caller's, if given, is checked here, because the base is passed only
// the instance's own. The object must not be null.
bool CEffectCtrl2Instance::Attach(world::CObj* object, const core::CClassDescriptor* required) {
    const core::CClassDescriptor* own = world::FindWorldClass(requiredClass_);
    // Without the member's class registered, nothing can be of it.
    if (own == nullptr)
        return false;
    if (required != nullptr && !object->IsA(required))
        return false;
    return CCtrl2Instance::Attach(object, own);
}

// ---- the template ----------------------------------------------------------------------------------------------

world::CCtrl2Instance* CEffectCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    // With null a new instance is made and handed to the caller; one of a foreign kind is returned
    // untouched.
    auto* i = instance != nullptr ? dynamic_cast<CEffectCtrl2Instance*>(instance) : MakeInstance();
    if (i == nullptr)
        return instance;
    i->track.samples = ShareSampleList(samples_.get());
    i->track.repeatType = repeatType;
    i->track.Reset();
    i->track.SetPlayDir(backward);
    // A time scale of -2 plays at rate 2; the direction comes from backward alone.
    i->track.timeScale = std::fabs(timeScale);
    return i;
}

// The count matters only on the first call: asking for 3 values and later for 4 returns the same
// list with 3.
CSampleList* CEffectCtrl2::EnsureSamples(int valueCount) {
    if (!samples_)
        samples_.reset(CSampleList::Create(valueCount));
    return samples_.get();
}

// Each template kind overrides this to choose the instance whose Apply matches its keys;
// Instantiate does the rest of the setup for all of them.
CEffectCtrl2Instance* CCoronaCtrl2::MakeInstance() const {
    return new CoronaInstance;
}

CEffectCtrl2Instance* CGlowCtrl2::MakeInstance() const {
    return new GlowInstance;
}

CEffectCtrl2Instance* CFovCtrl2::MakeInstance() const {
    return new FovInstance;
}

CEffectCtrl2Instance* CLightCtrl2::MakeInstance() const {
    return new LightInstance;
}

} // namespace sim
