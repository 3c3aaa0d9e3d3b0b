/*
 * Keeps the scene's lights as device light records and switches on the few that reach the object
 * about to be drawn. Building the records comes first; each Select call then turns off the
 * previous choice, tests the records and enables the new one, and the constant functions read the
 * records and that choice for shaders. A record's index is also its device slot, which is how a
 * selected index can be passed straight to LightEnable. Volumes given to a Select call must be in
 * the same space as the lights were stored in, the world or the frame of SetLightsInFrame.
 */
#include "render/lightset.h"

#include <algorithm>

#include "core/log.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/convert.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

float Squared(float v) {
    return v * v;
}

} // namespace

CLightSet::CLightSet(RenderCore& core) : core_(core) {
    lights_.reserve(ReservedLightRecords);
    selectedLights_.reserve(gfx::MaxLights);
}

// Both pointers are optional: null leaves positions or directions as they come. The records are
// filled even while the device is not live; only the SetLight calls are skipped then.
void CLightSet::BuildLights(const std::vector<SceneLight>& lights, const math::Mat4* inverseFrame,
                            const math::Mat3* turn) {
    const size_t count = lights.size();
    if (count > gfx::MaxLightSlots && !beyondSlotsNoted_) {
        beyondSlotsNoted_ = true;
        core::LogPrintf(core::LogLevel::Warning,
                        "CRenderDevice::SetLights(): %zu lights; the device keeps %u, so those after them light "
                        "nothing (said once)",
                        count, gfx::MaxLightSlots);
    }
    lights_.assign(count, gfx::Light{});
    for (size_t i = 0; i < count; ++i) {
        const SceneLight& in = lights[i];
        gfx::Light& out = lights_[i];
        out = gfx::Light{};
        out.type = in.type;
        out.diffuse = {in.red, in.green, in.blue, 0.0f};
        math::Vec3 position = in.position;
        math::Vec3 direction = in.direction;
        if (inverseFrame)
            math::Vec3TransformCoord(position, in.position, *inverseFrame);
        if (turn)
            math::Vec3MulMat3(direction, *turn, in.direction);
        out.position = ToGfx(position);
        out.direction = ToGfx(direction);
        // A negative range must not get through, because the reach tests square it: -10 would
        // reach as far as 10.
        out.range = std::max(in.range, 0.0f);
        out.attenuation0 = in.attenuation0;
        out.attenuation1 = in.attenuation1;
        out.attenuation2 = in.attenuation2;
        // Lights past the last slot keep a record but never reach the device; UsableRecords keeps
        // the selection away from them.
        if (core_.Live() && i < gfx::MaxLightSlots)
            core_.gfx->SetLight(static_cast<uint32_t>(i), out);
    }
}

void CLightSet::SetLights(const std::vector<SceneLight>& lights) {
    BuildLights(lights, nullptr, nullptr);
}

void CLightSet::SetLightsInFrame(const std::vector<SceneLight>& lights, const math::Vec3& position,
                                 const math::Quat& rotation) {
    // Positions need the full inverse, turn and shift; directions need only the turn back. For a
    // frame at (10, 0, 0) without rotation, a light at (12, 0, 0) is stored at (2, 0, 0) and its
    // direction is unchanged.
    math::Mat4 frame, inverse;
    math::MatrixAffineTransformation(frame, 1.0f, rotation, position);
    math::MatrixInverse(inverse, frame);
    math::Mat3 turn;
    // The conjugate quaternion is the inverse rotation only for a unit quaternion, so `rotation`
    // must be normalised.
    math::QuatRotationMatrix(math::Quat{-rotation.x, -rotation.y, -rotation.z, rotation.w}, turn);
    BuildLights(lights, &inverse, &turn);
}

void CLightSet::LightEnable(int index, bool on) {
    if (core_.Live() && index >= 0)
        core_.gfx->LightEnable(static_cast<uint32_t>(index), on);
}

void CLightSet::DisableSelectedLights() {
    // Only lights chosen by the last selection are touched, which avoids a call for every slot.
    for (int index : selectedLights_)
        LightEnable(index, false);
    selectedLights_.clear();
}

void CLightSet::Clear() {
    lights_.clear();
    lights_.shrink_to_fit();
    selectedLights_.clear();
}

size_t CLightSet::UsableRecords() const {
    return std::min<size_t>(lights_.size(), gfx::MaxLightSlots);
}

// Handles the directional lights at the head of the list, which need no reach test, and returns
// the index where the tests go on. With `skip` they are stepped over but not selected. A
// directional light after one of another type is not part of the run and is tested by position and
// range like the rest, so directional lights belong first.
size_t CLightSet::SelectDirectionalRun(bool skip) {
    size_t i = 0;
    while (i < UsableRecords() && lights_[i].type == gfx::LightType::Directional &&
           selectedLights_.size() < static_cast<size_t>(gfx::MaxLights)) {
        if (!skip)
            selectedLights_.push_back(static_cast<int>(i));
        ++i;
    }
    return i;
}

int CLightSet::EnableSelected() {
    for (int index : selectedLights_)
        LightEnable(index, true);
    return static_cast<int>(selectedLights_.size());
}

int CLightSet::SelectLights(const math::BoundingSphere& sphere, bool skipDirectional) {
    // Done before the check for an empty list, so that lights of the previous object do not stay
    // on.
    DisableSelectedLights();
    if (lights_.empty())
        return 0;
    // Lights are taken in list order until MaxLights is reached, not by distance, so the caller's
    // order decides which ones are dropped.
    for (size_t i = SelectDirectionalRun(skipDirectional);
         i < UsableRecords() && selectedLights_.size() < static_cast<size_t>(gfx::MaxLights); ++i) {
        const gfx::Light& light = lights_[i];
        const float d2 = Squared(light.position.x - sphere.centre.x) + Squared(light.position.y - sphere.centre.y) +
                         Squared(light.position.z - sphere.centre.z);
        // Squares are compared to save the root. With range 10 and radius 5, a light 14 away
        // passes, as 196 <= 225; just touching counts too.
        if (d2 <= Squared(light.range + sphere.radius))
            selectedLights_.push_back(static_cast<int>(i));
    }
    return EnableSelected();
}

int CLightSet::SelectLightsForBox(const math::Vec3& min, const math::Vec3& max, bool skipDirectional) {
    DisableSelectedLights();
    if (lights_.empty())
        return 0;
    // Squared distance from a coordinate to an interval, 0 inside it. Summed over the axes it
    // gives the distance to the nearest point of the box: for x from 0 to 10, a light at x = 13
    // and inside on the other axes gives 9, so a range of 3 just reaches it.
    auto outside = [](float p, float lo, float hi) {
        return p < lo ? Squared(p - lo) : p > hi ? Squared(p - hi) : 0.0f;
    };
    for (size_t i = SelectDirectionalRun(skipDirectional);
         i < UsableRecords() && selectedLights_.size() < static_cast<size_t>(gfx::MaxLights); ++i) {
        const gfx::Light& light = lights_[i];
        const float d2 = outside(light.position.x, min.x, max.x) + outside(light.position.y, min.y, max.y) +
                         outside(light.position.z, min.z, max.z);
        if (d2 <= Squared(light.range))
            selectedLights_.push_back(static_cast<int>(i));
    }
    return EnableSelected();
}

int CLightSet::SelectDirectionalLights() {
    DisableSelectedLights();
    SelectDirectionalRun(false);
    return EnableSelected();
}

// Looks only at the first record, whatever is selected. If that is not directional all eight
// values stay 0, and the 1 in c[3] and c[7] tells a filled result from an empty one.
void CLightSet::DirectionalLightConstants(bool viewSpace, const math::Mat4& view, float (&c)[8]) const {
    std::fill(std::begin(c), std::end(c), 0.0f);
    if (lights_.empty() || lights_[0].type != gfx::LightType::Directional)
        return;
    const gfx::Light& light = lights_[0];
    math::Vec3 d{light.direction.x, light.direction.y, light.direction.z};
    if (viewSpace) {
        // Transformed as a normal, so the view's translation does not enter the direction.
        math::Vec3TransformNormal(d, d, view);
        c[0] = -d.x;
        c[1] = -d.y;
        c[2] = -d.z;
    } else {
        c[0] = d.x;
        c[1] = d.y;
        c[2] = d.z;
    }
    c[3] = 1.0f;
    c[4] = light.diffuse.r;
    c[5] = light.diffuse.g;
    c[6] = light.diffuse.b;
    c[7] = 1.0f;
}

std::vector<float> CLightSet::LightPositionConstants(int count, bool viewSpace, const math::Mat4& view) const {
    // Twelve floats a light, with places past the selection left at 0: a count of 4 with 2 lights
    // selected gives 48 floats, the last 24 zero. A negative count gives an empty vector.
    std::vector<float> c(static_cast<size_t>(std::max(count, 0)) * 12, 0.0f);
    for (int i = 0; i < count && static_cast<size_t>(i) < selectedLights_.size(); ++i) {
        // Goes through the selection into the records, so call this after a Select call made on
        // the current lights.
        const gfx::Light& light = lights_[static_cast<size_t>(selectedLights_[static_cast<size_t>(i)])];
        math::Vec3 p{light.position.x, light.position.y, light.position.z};
        if (viewSpace)
            math::Vec3TransformCoord(p, p, view);
        float* q = &c[static_cast<size_t>(i) * 12];
        q[0] = p.x;
        q[1] = p.y;
        q[2] = p.z;
        q[3] = 1.0f;
        q[4] = light.diffuse.r;
        q[5] = light.diffuse.g;
        q[6] = light.diffuse.b;
        q[7] = 1.0f;
        q[8] = light.attenuation0;
        q[9] = light.attenuation1;
        q[10] = light.attenuation2;
    }
    return c;
}

} // namespace render
