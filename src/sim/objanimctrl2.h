#pragma once
// The object animation controller ("cobjanimctrl2", below "cctrl2"): keyframed placement of one scene object in
// its parent's space: where it is, how it is turned and scaled, and whether it shows.
//
// The template, CObjAnimCtrl2, carries the keyframes (at most one list each for position, rotation, scale and
// visibility, shared by all instances) and the playback defaults. Scripts fill it with the sample commands; the object
// animation manager fills one per anim block of a QAN file and gives it the block's target path, whose instances then
// wait for PlayAnim. Attached to an object, it makes a CObjAnimCtrl2Instance with one CSampleTrack per list it has at
// that moment; every frame the instance plays its tracks and writes the blended pose into the object. Tracks whose list
// holds fewer than two samples are not played, and a track that has ended under repeat type none stops writing, so
// other code may move the object from then on.
//
// The spline controller (splineanimctrl2.h) derives from both classes. Game thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "core/commandprototype.h"
#include "math/types.h"
#include "sim/sampletrack.h"
#include "world/ctrl2.h"
#include "world/ctrl2instance.h"

namespace core {
class CCommandPrototype;
}

namespace world {
class CObj;
}

namespace sim {

// A change of an instance's time scale from start to target over a duration (seconds), on frame time.
struct TimeScaleFade {
    float target = 1;
    float start = 1;
    float duration = 0; // a fade runs while this is above 0
    float remaining = 0;
};

// The playback state of one instance, kept by the object animation manager for "savedata" and "loaddata".
struct AnimStateRecord {
    struct TrackState {
        float elapsed = 0;
        float timeScale = 1;
        int32_t current = 0;
        int32_t next = 1;
        RepeatType repeatType = RepeatType::Loop;
        int32_t finished = 0;
        bool backward = false;
    };
    TrackState tracks[4]; // position, rotation, scale, visibility
    TimeScaleFade fade;
};

// Spherical blend of two quaternions over the shorter arc, not renormalised (the object normalises what it is
// given).
math::Quat AnimSlerp(const math::Quat& a, const math::Quat& b, float w);

// Keys of position and rotation lists, and their blends between a track's current and next samples with the
// weight of an advance (positions linear, rotations by AnimSlerp).
math::Vec3 PositionKey(const CSampleList& list, int32_t i);
math::Quat RotationKey(const CSampleList& list, int32_t i);
math::Vec3 BlendPositions(const CSampleTrack& track, float w);
math::Quat BlendRotations(const CSampleTrack& track, float w);

// The parent's pose that animation samples are placed in: its rotation, position and scale, or the identity
// when the parent is no scene object.
struct ParentPose {
    math::Quat rotation;
    math::Vec3 position;
    float scale = 1;
};
ParentPose ParentPoseOf(const world::CObj* object);

class CObjAnimCtrl2Instance : public world::CCtrl2Instance {
public:
    enum Track { Position = 0, Rotation = 1, Scale = 2, Visibility = 3, TrackCount = 4 };

    // Resets every track, then runs the template's "init".
    bool Init() override;
    bool Update(float dt) override;
    // Puts every track back to its first sample and writes that sample into the object, active or not.
    virtual void ResetAndApply();

    // Repeat type of every track, each reset.
    void SetRepeatType(RepeatType type);
    // None on every track, without reset.
    void SetRepeatTypeNone();
    // Of the first track in the order position, rotation, scale, visibility; loop without tracks.
    RepeatType GetRepeatType() const;
    void SetPlayDir(bool backward);
    // The absolute value becomes every track's time scale; a running fade goes on.
    void SetTimeScale(float scale);
    // Of the first track; 0 without tracks.
    float GetTimeScale() const;
    // Moves the time scale from its present value to the target over the duration (seconds).
    void FadeTimeScale(float duration, float target);
    // Seconds into the first track's list.
    float GetCurrentTime() const;

    void StoreState(AnimStateRecord& record) const;
    // Every stored track state comes back unfinished, so a track that had ended plays its last interval again.
    void RestoreState(const AnimStateRecord& record);

    // The track of that kind, or null.
    CSampleTrack* GetTrack(int kind) const { return tracks_[kind].get(); }
    // Creates the track on the list (a reference is taken); none for a null list.
    void MakeTrack(int kind, CSampleList* list);
    const CSampleTrack* FirstTrack() const;

    TimeScaleFade fade;

protected:
    // The start of every update: null when the instance is inactive or has no object, else the fade's step (on
    // frame time that the time scale does not touch) and the object to write.
    world::CObj* BeginUpdate(float dt);
    // Whether the track exists and holds at least two samples.
    bool Playable(int kind) const;

    std::unique_ptr<CSampleTrack> tracks_[TrackCount];
};

class CObjAnimCtrl2 : public world::CCtrl2 {
public:
    // The lists of every kind; null where the template has none.
    CSampleList* GetList(int kind) const { return lists_[kind].get(); }
    // Makes the template hold the list (the reference passes to the template).
    void SetList(int kind, SampleListPtr list) { lists_[kind] = std::move(list); }
    // The list of that kind, created (with `valueCount` values per sample) when there is none.
    CSampleList* EnsureList(int kind, int valueCount);

    // A new CObjAnimCtrl2Instance when given none, filled from the template: a track per list, the repeat type,
    // direction and time scale; inactive when the template has a target path.
    world::CCtrl2Instance* Instantiate(world::CCtrl2Instance* instance) override;

    // The time of the last sample of the first list in the order position, rotation, scale, visibility; 0 when
    // that list is empty or there is none.
    float GetAnimLength() const;
    // Empties every list (shared lists are emptied for every holder); false, changing nothing, while the
    // template has live instances.
    bool ClearSamples();
    // Gives up its own lists and shares the other template's; instances made earlier keep theirs.
    void ReferenceSampleData(const CObjAnimCtrl2& other);

    RepeatType repeatType = RepeatType::Loop;
    float timeScale = 1; // with its sign; instances take its absolute value
    bool backward = false;
    std::string targetPath; // set by the QAN reader only

    static CObjAnimCtrl2* Cast(core::CBase* object) { return dynamic_cast<CObjAnimCtrl2*>(object); }
    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    SampleListPtr lists_[CObjAnimCtrl2Instance::TrackCount];
};

// The handlers of "settimescale" and "gettimescale", which the spline controller registers again.
bool CmdAnimSetTimeScale(core::CBase* object, core::CCommandPrototype* proto);
bool CmdAnimGetTimeScale(core::CBase* object, core::CCommandPrototype* proto);

} // namespace sim
