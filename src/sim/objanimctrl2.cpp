/*
 * Plays keyframed position, rotation, scale and visibility into a scene object, placing the
 * samples in the space of the object's parent. A template holds the sample lists; Instantiate
 * builds tracks over them on an instance and then copies the playback defaults onto those tracks.
 * On an update the instance first steps its time scale fade, then advances each playable track and
 * writes the blend of its current and next samples. The getters answer from the first existing
 * track, which works because the setters treat all tracks alike.
 */
#include "sim/objanimctrl2.h"

#include <cmath>

#include "math/matrix.h"
#include "math/quaternion.h"
#include "math/vector.h"
#include "world/obj.h"

namespace sim {

namespace {

// p + (v * scale) * R(q): a sample placed in the parent's frame with the object's own scale.
math::Vec3 PlaceInParent(const ParentPose& parent, math::Vec3 v, float scale) {
    // v is a by-value copy, so scaling it in place leaves the caller's key alone. Scaling and
    // turning come before the shift, so the parent's position is not scaled: with the parent at
    // (10, 0, 0), no turn and scale 2, the sample (1, 0, 0) lands at (12, 0, 0).
    math::Vec3Scale(v, v, scale);
    math::Mat3 r;
    math::QuatRotationMatrix(parent.rotation, r);
    math::Vec3 turned;
    math::Vec3MulMat3(turned, r, v);
    math::Vec3 out;
    math::Vec3Add(out, parent.position, turned);
    return out;
}

// The sample's rotation followed by the parent's.
math::Quat TurnWithParent(const ParentPose& parent, const math::Quat& q) {
    math::Quat out;
    return math::QuatMultiply(out, q, parent.rotation);
}

} // namespace

math::Vec3 PositionKey(const CSampleList& list, int32_t i) {
    return {list.Value(i, 0), list.Value(i, 1), list.Value(i, 2)};
}

math::Quat RotationKey(const CSampleList& list, int32_t i) {
    return {list.Value(i, 0), list.Value(i, 1), list.Value(i, 2), list.Value(i, 3)};
}

// Weight 0 gives the current sample and 1 the next: from x = 2 to x = 6, a weight of 0.25 gives 3.
// The indices are not checked here, so both must name samples; Update asks Playable first.
math::Vec3 BlendPositions(const CSampleTrack& track, float w) {
    const math::Vec3 a = PositionKey(*track.samples, track.current);
    const math::Vec3 b = PositionKey(*track.samples, track.next);
    return {a.x + w * (b.x - a.x), a.y + w * (b.y - a.y), a.z + w * (b.z - a.z)};
}

math::Quat BlendRotations(const CSampleTrack& track, float w) {
    return AnimSlerp(RotationKey(*track.samples, track.current), RotationKey(*track.samples, track.next), w);
}

math::Quat AnimSlerp(const math::Quat& a, const math::Quat& b, float w) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1;
    // q and -q are the same rotation. A negative dot product means the stored signs would lead the
    // long way round, so d is made positive and b's weight is negated below.
    if (d < 0) {
        d = -d;
        sign = -1;
    }
    float ka = 1 - w;
    float kb = w;
    // At d = 1 the sine below would be 0, and rounding can push d above 1, where acos has no
    // result; both cases keep the linear weights. For d = 0 and w = 0.5, theta is a quarter turn
    // and both weights become about 0.707.
    if (1 - d > 0) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        ka = std::sin((1 - w) * theta) / s;
        kb = std::sin(w * theta) / s;
    }
    kb *= sign;
    return {ka * a.x + kb * b.x, ka * a.y + kb * b.y, ka * a.z + kb * b.z, ka * a.w + kb * b.w};
}

// The object must not be null, as it is dereferenced at once; callers check first.
ParentPose ParentPoseOf(const world::CObj* object) {
    ParentPose pose;
    if (const world::CObj* parent = world::AsObj(object->GetParent())) {
        pose.rotation = parent->GetRotation();
        pose.position = parent->GetPosition();
        pose.scale = parent->GetScale();
    }
    return pose;
}

// --- the instance ---------------------------------------------------------------------------------------------

void CObjAnimCtrl2Instance::MakeTrack(int kind, CSampleList* list) {
    // A null list leaves the slot as it is, while a list replaces whatever track the slot held.
    if (list != nullptr)
        tracks_[kind] = std::make_unique<CSampleTrack>(list);
}

const CSampleTrack* CObjAnimCtrl2Instance::FirstTrack() const {
    for (const auto& track : tracks_)
        if (track)
            return track.get();
    return nullptr;
}

bool CObjAnimCtrl2Instance::Playable(int kind) const {
    return tracks_[kind] && tracks_[kind]->Count() >= 2;
}

bool CObjAnimCtrl2Instance::Init() {
    // Tracks are reset before the base Init runs the template's script, so what that script does
    // to them is not followed by a reset.
    for (const auto& track : tracks_)
        if (track)
            track->Reset();
    return CCtrl2Instance::Init();
}

world::CObj* CObjAnimCtrl2Instance::BeginUpdate(float dt) {
    if (!IsActive())
        return nullptr;
    // The fade steps before the tracks advance, so a frame already plays at its new scale. Going
    // from 1 to 3 over 2 seconds, after 0.5 seconds remaining is 1.5 and the scale is 1 + 0.5 / 2
    // * 2 = 1.5.
    if (fade.duration > 0) {
        fade.remaining -= dt;
        if (fade.remaining > 0) {
            SetTimeScale(fade.start + (fade.duration - fade.remaining) / fade.duration * (fade.target - fade.start));
        } else {
            // A frame that overshoots the end lands exactly on the target. Clearing the duration
            // ends the fade, so later frames leave the scale alone.
            SetTimeScale(fade.target);
            fade.remaining = 0;
            fade.duration = 0;
        }
    }
    return GetObject();
}

bool CObjAnimCtrl2Instance::Update(float dt) {
    world::CObj* object = BeginUpdate(dt);
    if (object == nullptr)
        return false;
    // Read once: the parent does not move while its children are written.
    const ParentPose parent = ParentPoseOf(object);

    // Position is written before scale, so the sample is sized by the object's scale as it stood
    // before this update's scale track. Swapping the blocks would change where the object lands.
    if (Playable(Position)) {
        CSampleTrack& t = *tracks_[Position];
        const float w = t.Advance(dt);
        // The test follows Advance so that a state set by this very step counts at once.
        if (t.finished != 2)
            object->SetPosition(PlaceInParent(parent, BlendPositions(t, w), object->GetScale()));
    }
    if (Playable(Rotation)) {
        CSampleTrack& t = *tracks_[Rotation];
        const float w = t.Advance(dt);
        if (t.finished != 2)
            object->SetRotation(TurnWithParent(parent, BlendRotations(t, w)));
    }
    if (Playable(Scale)) {
        CSampleTrack& t = *tracks_[Scale];
        const float w = t.Advance(dt);
        if (t.finished != 2) {
            const float a = t.samples->Value(t.current, 0);
            const float b = t.samples->Value(t.next, 0);
            // Blending from 1 to 3 at weight 0.5 under a parent of scale 2 gives 2 * 2 = 4.
            object->SetScale((a + w * (b - a)) * parent.scale);
        }
    }
    if (Playable(Visibility)) {
        CSampleTrack& t = *tracks_[Visibility];
        const float w = t.Advance(dt);
        // Visibility cannot be blended, so the current sample holds until the weight is exactly 1:
        // between shown and hidden, 0.99 still shows the object.
        if (t.finished != 2)
            object->SetVisible(t.samples->Word(w == 1.0f ? t.next : t.current, 0) != 0);
    }
    return true;
}

void CObjAnimCtrl2Instance::ResetAndApply() {
    world::CObj* object = GetObject();
    // ParentPoseOf needs an object, so without one a default pose stands in. The tracks are still
    // reset in that case; just the writing is skipped.
    const ParentPose parent = object != nullptr ? ParentPoseOf(object) : ParentPose{};
    for (int kind = 0; kind < TrackCount; ++kind) {
        CSampleTrack* t = tracks_[kind].get();
        // One sample is enough here, unlike in Update, because nothing is blended. An empty list
        // has no sample to read.
        if (t == nullptr || t->Count() == 0)
            continue;
        t->Reset();
        if (object == nullptr)
            continue;
        const CSampleList& list = *t->samples;
        switch (kind) {
        case Position:
            object->SetPosition(PlaceInParent(parent, PositionKey(list, t->current), object->GetScale()));
            break;
        case Rotation:
            object->SetRotation(TurnWithParent(parent, RotationKey(list, t->current)));
            break;
        case Scale:
            object->SetScale(list.Value(t->current, 0) * parent.scale);
            break;
        // The loop bounds leave just Visibility for this case.
        default:
            object->SetVisible(list.Word(t->current, 0) != 0);
            break;
        }
    }
}

void CObjAnimCtrl2Instance::SetRepeatType(RepeatType type) {
    for (const auto& track : tracks_) {
        if (track) {
            track->repeatType = type;
            track->Reset();
        }
    }
}

void CObjAnimCtrl2Instance::SetRepeatTypeNone() {
    for (const auto& track : tracks_)
        if (track)
            track->repeatType = RepeatType::None;
}

RepeatType CObjAnimCtrl2Instance::GetRepeatType() const {
    const CSampleTrack* t = FirstTrack();
    return t != nullptr ? t->repeatType : RepeatType::Loop;
}

void CObjAnimCtrl2Instance::SetPlayDir(bool backward) {
    for (const auto& track : tracks_)
        if (track)
            track->SetPlayDir(backward);
}

void CObjAnimCtrl2Instance::SetTimeScale(float scale) {
    // The sign is dropped because direction belongs to SetPlayDir: -2 plays at double rate in
    // whichever direction is set.
    for (const auto& track : tracks_)
        if (track)
            track->timeScale = std::fabs(scale);
}

float CObjAnimCtrl2Instance::GetTimeScale() const {
    const CSampleTrack* t = FirstTrack();
    return t != nullptr ? t->timeScale : 0.0f;
}

void CObjAnimCtrl2Instance::FadeTimeScale(float duration, float target) {
    fade.duration = duration;
    fade.remaining = duration;
    fade.target = target;
    // Reading the present scale lets a fade begun during another carry on without a jump. A
    // duration of 0 starts no fade, since BeginUpdate acts on durations above 0.
    fade.start = GetTimeScale();
}

float CObjAnimCtrl2Instance::GetCurrentTime() const {
    const CSampleTrack* t = FirstTrack();
    if (t == nullptr || t->current < 0 || t->current >= t->Count())
        return 0.0f;
    const float from = t->samples->Time(t->current);
    if (!t->HasPair())
        return from;
    const float d = t->samples->Time(t->next) - from;
    // A next sample with an earlier time means the track is running backward, so elapsed is
    // subtracted: from 2.0 towards 1.5 with 0.2 elapsed gives 1.8.
    return d > 0 ? from + t->elapsed : d < 0 ? from - t->elapsed : from;
}

void CObjAnimCtrl2Instance::StoreState(AnimStateRecord& record) const {
    for (int kind = 0; kind < TrackCount; ++kind) {
        const CSampleTrack* t = tracks_[kind].get();
        // Kinds without a track leave their slot in the record untouched.
        if (t == nullptr)
            continue;
        record.tracks[kind] = {t->elapsed, t->timeScale, t->current, t->next, t->repeatType, t->finished, t->backward};
    }
    record.fade = fade;
}

void CObjAnimCtrl2Instance::RestoreState(const AnimStateRecord& record) {
    for (int kind = 0; kind < TrackCount; ++kind) {
        CSampleTrack* t = tracks_[kind].get();
        if (t == nullptr)
            continue;
        const AnimStateRecord::TrackState& s = record.tracks[kind];
        t->elapsed = s.elapsed;
        t->timeScale = s.timeScale;
        // Indices are taken over as stored, so the record must come from a track over the same
        // samples.
        t->current = s.current;
        t->next = s.next;
        t->repeatType = s.repeatType;
        t->finished = 0;
        t->backward = s.backward;
    }
    fade = record.fade;
}

// --- the template ---------------------------------------------------------------------------------------------

CSampleList* CObjAnimCtrl2::EnsureList(int kind, int valueCount) {
    // valueCount matters just when the list is created; an existing list keeps its own width.
    if (!lists_[kind])
        lists_[kind].reset(CSampleList::Create(valueCount));
    return lists_[kind].get();
}

world::CCtrl2Instance* CObjAnimCtrl2::Instantiate(world::CCtrl2Instance* instance) {
    // A derived template can pass in its own instance to have it filled here. One of an unrelated
    // class is returned unchanged.
    auto* i = instance != nullptr ? dynamic_cast<CObjAnimCtrl2Instance*>(instance) : new CObjAnimCtrl2Instance;
    if (i == nullptr)
        return instance;
    for (int kind = 0; kind < CObjAnimCtrl2Instance::TrackCount; ++kind)
        i->MakeTrack(kind, lists_[kind].get());
    // These setters loop over existing tracks, so they must follow the MakeTrack calls or the
    // defaults would reach nothing.
    i->SetRepeatType(repeatType);
    i->SetPlayDir(backward);
    i->SetTimeScale(timeScale);
    // A template read from a file waits for PlayAnim.
    if (!targetPath.empty())
        i->SetActive(false);
    return i;
}

float CObjAnimCtrl2::GetAnimLength() const {
    for (const SampleListPtr& list : lists_) {
        if (!list)
            continue;
        // The first list present decides alone: with positions ending at 2 seconds and rotations
        // at 5, the length is 2.
        return list->Count() > 0 ? list->Time(list->Count() - 1) : 0.0f;
    }
    return 0.0f;
}

bool CObjAnimCtrl2::ClearSamples() {
    // Tracks of live instances hold indices into these lists, which emptying would leave pointing
    // at no sample.
    if (LiveInstanceCount() > 0)
        return false;
    for (const SampleListPtr& list : lists_)
        if (list)
            list->Clear();
    return true;
}

void CObjAnimCtrl2::ReferenceSampleData(const CObjAnimCtrl2& other) {
    // All slots are overwritten, so samples this template held before are no longer reachable
    // through it.
    for (int kind = 0; kind < CObjAnimCtrl2Instance::TrackCount; ++kind)
        lists_[kind] = ShareSampleList(other.lists_[kind].get());
}

} // namespace sim
