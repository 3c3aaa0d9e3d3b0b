#pragma once
// Menu animations, defined once and reused: each is a named object under the menu manager, and any element
// can be told to play it by that name.
//   - CMenuColorAnim ("cmenucoloranim"): ARGB colour samples, played on one colour channel of an element;
//   - CMenuTransAnim ("cmenutransanim"): translation, rotation and scale samples, added to the element's
//     position, rotation and scale as they play.
// MenuAnimPlayer, owned by the menu manager, keeps the running animations and advances them once per menu frame.
// A playback holds its own references to the sample lists it plays, so deleting the animation object while it
// plays is safe; the element is held by handle and looked up every frame. Game thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base.h"
#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/sampletrack.h"

namespace ui {

class CMenuElement;

class CMenuColorAnim final : public core::CBase {
public:
    // Appends (time ms x 0.001, colour).
    void AddSample(float timeMs, uint32_t argb);
    sim::CSampleList* Samples() const { return samples_.get(); }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    sim::SampleListPtr samples_;
};

class CMenuTransAnim final : public core::CBase {
public:
    // A zero sample at the previous translation sample's time, then (time, x, y): every translation sample is
    // the offset travelled during its own segment.
    void AddTranslation(float timeMs, float x, float y);
    void AddRotation(float timeMs, float degrees);
    void AddScale(float timeMs, float x, float y);
    sim::CSampleList* Translations() const { return translations_.get(); }
    sim::CSampleList* Rotations() const { return rotations_.get(); }
    sim::CSampleList* Scales() const { return scales_.get(); }

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    sim::SampleListPtr translations_, rotations_, scales_;
    float lastTranslationTime_ = 0;
};

class MenuAnimPlayer {
public:
    // False (nothing started) for an unknown name and for a colour list with fewer than two samples.
    bool PlayColorAnim(CMenuElement* element, const std::string& name, bool backward, int repeatType, int32_t channel);
    bool PlayTransAnim(CMenuElement* element, const std::string& name, bool backward, int repeatType);
    // Advances every running animation; nothing happens for a dt of 0.
    void Update(float dt);

    size_t ColorEntryCount() const { return colors_.size(); }
    size_t TransEntryCount() const { return transforms_.size(); }

private:
    struct ColorEntry {
        uint32_t element = 0;
        sim::CSampleTrack track;
        int32_t channel = 0;
        uint32_t startColor = 0;
    };
    struct TransEntry {
        uint32_t element = 0;
        sim::CSampleTrack translation, rotation, scale;
        // Each track's factor of the frame before: a factor below it means the track went on to another segment.
        // Kept per track, as tracks of different segment times would otherwise take each other's factor for their
        // own and add a whole segment's offset every frame.
        float lastTranslationFactor = 0, lastScaleFactor = 0, lastRotationFactor = 0;
        math::Vec2 lastOffset;
        math::Vec2 lastScale{1, 1};
        float lastRotation = 0;
    };
    void StepColor(ColorEntry& entry, float dt);
    void StepTrans(TransEntry& entry, float dt);

    std::vector<ColorEntry> colors_;
    std::vector<TransEntry> transforms_;
};

// Repeat words of the scripts: "none" 0, "loop" 1, "cycle" 2, anything else 0.
int RepeatTypeFromWord(const std::string& word);

} // namespace ui
