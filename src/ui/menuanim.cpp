/*
 * Builds the sample lists of menu animations and plays them on menu elements. The Add methods
 * create a list on first use and store times in seconds; the Play methods find an animation by
 * name among the menu manager's children and queue an entry that shares its lists. Update then
 * steps the queued entries, looking each element up by its handle. A colour is written outright
 * from the current pair of samples, while position, scale and rotation receive only the change
 * since the previous frame, which is why each entry remembers its last factors and values.
 */
#include "ui/menuanim.h"
#include "app/messagebox.h"

#include <cmath>

#include "core/objmanager.h"
#include "core/services.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"
#include "ui/services.h"

namespace ui {

namespace {

// Colour lists hold one word per sample; transform lists three floats (x, y and an unused one).
constexpr int TransValues = 3;

void Append2(sim::SampleListPtr& list, float time, float x, float y) {
    // The third value only fills the sample up to the TransValues floats the list was created
    // with. The list must already exist.
    const float values[TransValues] = {x, y, 0};
    list->Append(time, values);
}

// A new track on the list, placed at the start of its direction.
void StartTrack(sim::CSampleTrack& track, sim::CSampleList* list, bool backward, int repeatType) {
    track.samples = sim::ShareSampleList(list);
    track.backward = backward;
    track.repeatType = static_cast<sim::RepeatType>(repeatType);
    // Comes last, as the starting place depends on the direction set above.
    track.Reset();
}

// A track plays only with a list of at least two samples.
bool Playable(const sim::CSampleTrack& track) {
    return track.samples && track.samples->Count() >= 2;
}

// Returns null without a menu manager or a registered class. The IsA test is what makes the
// static_cast valid, and if several animations share the name, the last child wins.
template <class T> T* FindAnimation(const std::string& name) {
    CMenuMgr2* manager = GetMenuMgr();
    if (manager == nullptr || T::Descriptor == nullptr)
        return nullptr;
    T* found = nullptr;
    for (core::CBase* child : manager->GetChildren())
        if (child->IsA(T::Descriptor) && child->GetName() == name)
            found = static_cast<T*>(child);
    return found;
}

// The factor with the zero-length segment that ends with no time left taken as 1.
float Advance(sim::CSampleTrack& track, float dt) {
    float f = track.Advance(dt);
    // Translation lists contain zero-length segments by design, since AddTranslation puts two
    // samples at the same time. A factor that is not finite would spread into the element's
    // position and stay there.
    return std::isfinite(f) ? f : 1.0f;
}

} // namespace

// StartTrack casts these numbers straight to sim::RepeatType, so they must keep matching that
// enum. The comparison is case-sensitive.
int RepeatTypeFromWord(const std::string& word) {
    if (word == "loop")
        return 1;
    if (word == "cycle")
        return 2;
    return 0;
}

void CMenuColorAnim::AddSample(float timeMs, uint32_t argb) {
    if (!samples_)
        samples_.reset(sim::CSampleList::Create(1));
    samples_->AppendWord(timeMs * 0.001f, argb);
}

void CMenuTransAnim::AddTranslation(float timeMs, float x, float y) {
    if (!translations_)
        translations_.reset(sim::CSampleList::Create(TransValues));
    // Calls with (500, 10, 0) and (1000, 0, 20) store 0 s (0, 0), 0.5 s (10, 0), 0.5 s (0, 0) and
    // 1 s (0, 20). The offset restarts from zero in the second segment.
    Append2(translations_, lastTranslationTime_, 0, 0);
    lastTranslationTime_ = timeMs * 0.001f;
    Append2(translations_, lastTranslationTime_, x, y);
}

// Unlike translations, angles are measured from the start of the animation, so only the first call
// adds a zero sample. They are stored in radians: 180 degrees becomes about 3.14.
void CMenuTransAnim::AddRotation(float timeMs, float degrees) {
    if (!rotations_) {
        rotations_.reset(sim::CSampleList::Create(TransValues));
        Append2(rotations_, 0, 0, 0);
    }
    Append2(rotations_, timeMs * 0.001f, degrees * 0.017453292f, 0);
}

void CMenuTransAnim::AddScale(float timeMs, float x, float y) {
    if (!scales_) {
        scales_.reset(sim::CSampleList::Create(TransValues));
        // Scales are factors on the element's own scale, so the track starts from 1, not 0.
        Append2(scales_, 0, 1, 1);
    }
    Append2(scales_, timeMs * 0.001f, x, y);
}

bool MenuAnimPlayer::PlayColorAnim(CMenuElement* element, const std::string& name, bool backward, int repeatType,
                                   int32_t channel) {
    CMenuColorAnim* anim = FindAnimation<CMenuColorAnim>(name);
    if (element == nullptr || anim == nullptr || anim->Samples() == nullptr || anim->Samples()->Count() < 2)
        return false;
    const uint32_t handle = element->GetHandle();
    // A new playback replaces the one on the same element and channel, so two never write the same
    // colour in turn. Other channels keep playing.
    std::erase_if(colors_, [&](const ColorEntry& e) { return e.element == handle && e.channel == channel; });
    ColorEntry entry;
    entry.element = handle;
    entry.channel = channel;
    StartTrack(entry.track, anim->Samples(), backward, repeatType);
    entry.startColor = element->GetColor(channel);
    colors_.push_back(std::move(entry));
    return true;
}

bool MenuAnimPlayer::PlayTransAnim(CMenuElement* element, const std::string& name, bool backward, int repeatType) {
    CMenuTransAnim* anim = FindAnimation<CMenuTransAnim>(name);
    if (element == nullptr || anim == nullptr)
        return false;
    TransEntry entry;
    entry.element = element->GetHandle();
    if (anim->Translations() != nullptr)
        StartTrack(entry.translation, anim->Translations(), backward, repeatType);
    if (anim->Rotations() != nullptr)
        StartTrack(entry.rotation, anim->Rotations(), backward, repeatType);
    if (anim->Scales() != nullptr)
        StartTrack(entry.scale, anim->Scales(), backward, repeatType);
    // Entries for the same element are not replaced: each adds its own changes, so several can run
    // together.
    transforms_.push_back(std::move(entry));
    return true;
}

void MenuAnimPlayer::Update(float dt) {
    if (dt == 0)
        return;
    // Element scripts run by SetColor cannot reach the player's lists, but a step may delete nothing here either:
    // index loops keep the entries stable while they are stepped.
    for (size_t i = 0; i < transforms_.size();) {
        StepTrans(transforms_[i], dt);
        // After an erase the index stays put, because the next entry has moved into the freed
        // slot.
        if (transforms_[i].translation.finished == 2)
            transforms_.erase(transforms_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    for (size_t i = 0; i < colors_.size();) {
        StepColor(colors_[i], dt);
        if (colors_[i].track.finished == 2)
            colors_.erase(colors_.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

void MenuAnimPlayer::StepColor(ColorEntry& entry, float dt) {
    CMenuElement* element = core::Resolve<CMenuElement>(entry.element);
    sim::CSampleTrack& t = entry.track;
    if (element == nullptr || !Playable(t))
        return;
    float f = Advance(t, dt);
    if (!t.HasPair())
        return;
    uint32_t from = t.samples->Word(static_cast<size_t>(t.current), 0);
    uint32_t to = t.samples->Word(static_cast<size_t>(t.next), 0);
    // Around sample 0 the element's colour at the start of the playback stands in for a listed
    // one, so a forward fade leaves from what was on screen without a jump.
    if (t.current == 0) {
        if (!t.backward)
            from = entry.startColor;
        else
            to = entry.startColor;
    }
    // Clamping keeps the weight within 0 to 255, and converting a negative float to unsigned would
    // be undefined. A factor of 0.5 gives 127.
    float clamped = std::fmin(std::fmax(f, 0.0f), 1.0f);
    element->SetColor(entry.channel, app::ColorLerp(from, to, static_cast<uint32_t>(clamped * 255.0f)));
}

void MenuAnimPlayer::StepTrans(TransEntry& entry, float dt) {
    CMenuElement* element = core::Resolve<CMenuElement>(entry.element);
    if (element == nullptr)
        return;
    // The value of a track at factor f: translation and rotation read from the sample played from toward the one
    // played to; scale always from current to next.
    auto value = [](const sim::CSampleTrack& t, float f, int k, bool directed) {
        float cur = t.samples->Value(static_cast<size_t>(t.current), k);
        float nxt = t.samples->Value(static_cast<size_t>(t.next), k);
        if (directed && t.backward)
            return nxt + (cur - nxt) * f;
        return cur + (nxt - cur) * f;
    };
    if (Playable(entry.translation) && entry.translation.finished != 2) {
        float f = Advance(entry.translation, dt);
        if (entry.translation.HasPair()) {
            math::Vec2 v{value(entry.translation, f, 0, true), value(entry.translation, f, 1, true)};
            // On a segment to (10, 0), going from factor 0.2 to 0.5 moves the offset from 2 to 5
            // and adds 3. A smaller factor means a new segment, whose offset counts from zero, so
            // the whole value is added.
            math::Vec2 delta = f < entry.lastTranslationFactor ? v : v - entry.lastOffset;
            entry.lastOffset = v;
            element->position = element->position + delta;
        }
        entry.lastTranslationFactor = f;
    }
    // A scale or rotation track that ends before the translation is left alone from then on, and
    // the element keeps what it reached.
    if (Playable(entry.scale) && entry.scale.finished != 2) {
        float f = Advance(entry.scale, dt);
        if (entry.scale.HasPair()) {
            math::Vec2 v{value(entry.scale, f, 0, false), value(entry.scale, f, 1, false)};
            math::Vec2 ratio = v;
            // Going from factor 1.5 to 1.8 multiplies the element's scale by 1.2. A previous value
            // of 0 cannot be divided by, so that axis is left unchanged for the frame.
            if (f >= entry.lastScaleFactor) {
                ratio.x = entry.lastScale.x != 0 ? v.x / entry.lastScale.x : 1.0f;
                ratio.y = entry.lastScale.y != 0 ? v.y / entry.lastScale.y : 1.0f;
            }
            entry.lastScale = v;
            element->scale = {element->scale.x * ratio.x, element->scale.y * ratio.y};
            element->RebuildTransform();
        }
        entry.lastScaleFactor = f;
    }
    if (Playable(entry.rotation) && entry.rotation.finished != 2) {
        float f = Advance(entry.rotation, dt);
        if (entry.rotation.HasPair()) {
            float v = value(entry.rotation, f, 0, true);
            // When the factor falls, the new angle is only noted, so a loop's jump back to its
            // first angle does not turn the element back.
            float delta = f < entry.lastRotationFactor ? 0.0f : v - entry.lastRotation;
            entry.lastRotation = v;
            element->rotation += delta;
            element->RebuildTransform();
        }
        entry.lastRotationFactor = f;
    }
}

} // namespace ui
