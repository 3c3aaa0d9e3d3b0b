// CRenderDevice: transforms and their combinations, the frame's lights and their choice per object, vertex and
// pixel shaders, and the vertex-shader constant writers.
#include <algorithm>

#include "app/configinfo.h"
#include "core/log.h"
#include "math/quaternion.h"
#include "math/transform.h"
#include "math/vector.h"
#include "render/convert.h"
#include "render/renderdevice.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

// The plain position format, current while nothing else is.
constexpr uint32_t PositionOnlyFvf = 0x002;

// Lets the light tests compare squared distances with squared reaches, which saves a square root
// per light.
float Squared(float v) {
    return v * v;
}

} // namespace

// ---- transforms ----------------------------------------------------------------------------------------------------

void CRenderDevice::SetTransform(gfx::TransformType type, const math::Mat4& matrix) {
    if (Live())
        gfx_->SetTransform(type, ToGfx(matrix));
    // Set with or without a live device, since the combined matrices are computed from the copies
    // kept here and not from the device.
    matricesDirty_ = true;
}

void CRenderDevice::SetWorldTransform(const math::Mat4& matrix) {
    world_ = matrix;
    SetTransform(gfx::TransformType::World, matrix);
}

// Changes the view but leaves billboard_ alone, so camera-facing geometry keeps the basis of the
// last full SetViewTransform.
void CRenderDevice::SetViewTransformNoBillboard(const math::Mat4& matrix) {
    view_ = matrix;
    SetTransform(gfx::TransformType::View, matrix);
}

void CRenderDevice::SetViewTransform(const math::Mat4& matrix, bool updateBillboard) {
    if (updateBillboard) {
        math::Mat4 rotation = matrix;
        // Vectors are rows here, so the translation sits in row 3. With it cleared only the
        // rotation is left, and the transpose of a pure rotation is its inverse; a view matrix
        // with scale in it would break that.
        rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
        math::MatrixTranspose(billboard_, rotation);
    }
    SetViewTransformNoBillboard(matrix);
}

void CRenderDevice::SetProjectionTransform(const math::Mat4& matrix) {
    projection_ = matrix;
    SetTransform(gfx::TransformType::Projection, matrix);
}

void CRenderDevice::MultiplyWorldTransform(const math::Mat4& matrix) {
    // The device gets the same product the device's copy holds, so fixed-function and programmable drawing agree.
    math::MatrixMultiply(world_, world_, matrix);
    SetTransform(gfx::TransformType::World, world_);
}

void CRenderDevice::UpdateCombinedMatrices() {
    if (!matricesDirty_)
        return;
    // The order matters: the second product reuses worldView_. Several setters in a row cost one
    // recomputation, at the next call of this method.
    math::MatrixMultiply(worldView_, world_, view_);
    math::MatrixMultiply(worldViewProj_, worldView_, projection_);
    matricesDirty_ = false;
}

// ---- lights --------------------------------------------------------------------------------------------------------

void CRenderDevice::BuildLights(const std::vector<SceneLight>& lights, const math::Mat4* inverseFrame,
                                const math::Mat3* turn) {
    const size_t count = std::min(lights.size(), MaxLightRecords);
    if (lights.size() > MaxLightRecords) {
        core::LogPrintf(core::LogLevel::Warning, "CRenderDevice::SetLights(): %zu lights, the first %zu are used",
                        lights.size(), MaxLightRecords);
    }
    // Replaces the whole list. selectedLights_ holds indices into it, so a selection made before
    // this call no longer fits and has to be made again before SetVSConstLightPositions reads
    // through it.
    lights_.assign(count, gfx::Light{});
    for (size_t i = 0; i < count; ++i) {
        const SceneLight& in = lights[i];
        gfx::Light& out = lights_[i];
        out = gfx::Light{};
        out.type = in.type;
        out.diffuse = {in.red, in.green, in.blue, 0.0f};
        math::Vec3 position = in.position;
        math::Vec3 direction = in.direction;
        // Positions take the full inverse frame, directions the rotation alone, because moving the
        // origin must not bend a direction. With null pointers both stay as the scene gave them.
        if (inverseFrame)
            math::Vec3TransformCoord(position, in.position, *inverseFrame);
        if (turn)
            math::Vec3MulMat3(direction, *turn, in.direction);
        out.position = ToGfx(position);
        out.direction = ToGfx(direction);
        // A negative range has to become 0 because the selection squares it: -5 would otherwise
        // reach as far as 5.
        out.range = std::max(in.range, 0.0f);
        out.attenuation0 = in.attenuation0;
        out.attenuation1 = in.attenuation1;
        out.attenuation2 = in.attenuation2;
        // The device slot equals the index in lights_, which is what LightEnable later relies on.
        // Setting a light here does not enable it.
        if (Live())
            gfx_->SetLight(static_cast<uint32_t>(i), out);
    }
}

void CRenderDevice::SetLights(const std::vector<SceneLight>& lights) {
    BuildLights(lights, nullptr, nullptr);
}

void CRenderDevice::SetLightsInFrame(const std::vector<SceneLight>& lights, const math::Vec3& position,
                                     const math::Quat& rotation) {
    // The frame leads from the object's space to the world, so its inverse brings world lights
    // into the object's space. For an unrotated object at (10, 0, 0), a light at (12, 0, 0) ends
    // up at (2, 0, 0).
    math::Mat4 frame, inverse;
    math::MatrixAffineTransformation(frame, 1.0f, rotation, position);
    math::MatrixInverse(inverse, frame);
    math::Mat3 turn;
    // Negating x, y and z gives the conjugate, which is the inverse rotation as long as the
    // quaternion has unit length.
    math::QuatRotationMatrix(math::Quat{-rotation.x, -rotation.y, -rotation.z, rotation.w}, turn);
    BuildLights(lights, &inverse, &turn);
}

void CRenderDevice::LightEnable(int index, bool on) {
    // A negative index would turn into a huge slot number in the cast, so it is ignored.
    if (Live() && index >= 0)
        gfx_->LightEnable(static_cast<uint32_t>(index), on);
}

// Switches off just the lights the last selection switched on. Each selector calls this first;
// without it lights would pile up on the device from object to object.
void CRenderDevice::DisableSelectedLights() {
    for (int index : selectedLights_)
        LightEnable(index, false);
    selectedLights_.clear();
}

// Passes over the directional lights at the front of the list and returns the index where the
// distance tests begin. Directional lights therefore have to come first: one further back would be
// tested by position and range like a point light. With skip set they are passed over without
// being selected and take up none of the MaxLights places.
size_t CRenderDevice::SelectDirectionalRun(bool skip) {
    size_t i = 0;
    while (i < lights_.size() && lights_[i].type == gfx::LightType::Directional &&
           selectedLights_.size() < static_cast<size_t>(gfx::MaxLights)) {
        if (!skip)
            selectedLights_.push_back(static_cast<int>(i));
        ++i;
    }
    return i;
}

int CRenderDevice::EnableSelected() {
    for (int index : selectedLights_)
        LightEnable(index, true);
    return static_cast<int>(selectedLights_.size());
}

// Picks lights in list order until MaxLights are chosen, so when more reach the object the earlier
// ones win, not the nearer ones. The return value is the number enabled, directional ones
// included.
int CRenderDevice::SelectLights(const math::BoundingSphere& sphere, bool skipDirectional) {
    DisableSelectedLights();
    if (lights_.empty())
        return 0;
    for (size_t i = SelectDirectionalRun(skipDirectional);
         i < lights_.size() && selectedLights_.size() < static_cast<size_t>(gfx::MaxLights); ++i) {
        const gfx::Light& light = lights_[i];
        const float d2 = Squared(light.position.x - sphere.centre.x) + Squared(light.position.y - sphere.centre.y) +
                         Squared(light.position.z - sphere.centre.z);
        // The light's reach and the sphere touch when the centres are no farther apart than both
        // radii together: range 10 and radius 2 accept a squared distance up to 144.
        if (d2 <= Squared(light.range + sphere.radius))
            selectedLights_.push_back(static_cast<int>(i));
    }
    return EnableSelected();
}

int CRenderDevice::SelectLightsForBox(const math::Vec3& min, const math::Vec3& max, bool skipDirectional) {
    DisableSelectedLights();
    if (lights_.empty())
        return 0;
    // Squared distance from a coordinate to an interval, 0 inside it. Summed over the axes this
    // gives the squared distance to the nearest point of the box: for a box from 0 to 4 on each
    // axis, a light at (7, 2, 2) gives 9 + 0 + 0, so a range of 3 just reaches it.
    auto outside = [](float p, float lo, float hi) {
        return p < lo ? Squared(p - lo) : p > hi ? Squared(p - hi) : 0.0f;
    };
    for (size_t i = SelectDirectionalRun(skipDirectional);
         i < lights_.size() && selectedLights_.size() < static_cast<size_t>(gfx::MaxLights); ++i) {
        const gfx::Light& light = lights_[i];
        const float d2 = outside(light.position.x, min.x, max.x) + outside(light.position.y, min.y, max.y) +
                         outside(light.position.z, min.z, max.z);
        if (d2 <= Squared(light.range))
            selectedLights_.push_back(static_cast<int>(i));
    }
    return EnableSelected();
}

int CRenderDevice::SelectDirectionalLights() {
    DisableSelectedLights();
    SelectDirectionalRun(false);
    return EnableSelected();
}

// ---- shaders -------------------------------------------------------------------------------------------------------

uint32_t CRenderDevice::CreateVertexShader(const gfx::VertexDeclaration& declaration, const char* glsl) {
    uint32_t handle = 0;
    // 0 is the failure value. The device pointer may be null here, so the message asks it for an
    // error text only when it exists.
    if (!Live() || !gfx_->CreateVertexShader(declaration, glsl, handle)) {
        Fail("CRenderDevice::CreateVertexShader() failed: " + (gfx_ ? gfx_->LastError() : std::string("no device")));
        return 0;
    }
    return handle;
}

void CRenderDevice::DeleteVertexShader(uint32_t handle) {
    if (!Live())
        return;
    // The shader being deleted may be the current one, so the plain position format takes its
    // place first, whichever handle is passed. Updating the cached value matters too: a stale one
    // would make SetVertexShader skip a later call with the same number. Callers must set their
    // shader again afterwards.
    if (currentVertexShader_ != PositionOnlyFvf && gfx_->SetVertexShader(PositionOnlyFvf))
        currentVertexShader_ = PositionOnlyFvf;
    gfx_->DeleteVertexShader(handle);
}

void CRenderDevice::SetVertexShader(uint32_t fvfOrHandle) {
    if (fvfOrHandle == currentVertexShader_ || !Live())
        return;
    // The cached value changes only on success, so a failed call is tried again the next time the
    // same shader is asked for.
    if (gfx_->SetVertexShader(fvfOrHandle))
        currentVertexShader_ = fvfOrHandle;
}

uint32_t CRenderDevice::CreatePixelShader(const char* glsl) {
    app::CConfigInfo* config = app::GetConfigInfo();
    // Returning 0 here is a normal outcome and reports no failure: pixel shaders are switched off
    // in the settings, the hardware has none, or there is no live device. Callers have to be ready
    // to draw without one. A missing configuration counts as switched on.
    if ((config && config->GetInt(app::CFG_GFX_USEPS) == 0) || caps_.pixelShaderVersion == 0 || !Live())
        return 0;
    uint32_t handle = 0;
    if (!gfx_->CreatePixelShader(glsl, handle)) {
        Fail("CRenderDevice::CreatePixelShader() failed: " + gfx_->LastError());
        return 0;
    }
    return handle;
}

void CRenderDevice::SetPixelShader(uint32_t handle) {
    // Compares with the device's own state instead of a cached handle, so there is no copy to keep
    // in step.
    if (Live() && gfx_->GetPixelShader() != handle)
        gfx_->SetPixelShader(handle);
}

void CRenderDevice::DeletePixelShader(uint32_t handle) {
    if (!Live())
        return;
    // Unbinds whatever pixel shader is set before the deletion, so the device is never left with a
    // deleted one.
    SetPixelShader(0);
    gfx_->DeletePixelShader(handle);
}

void CRenderDevice::SetVertexShaderConstant(int first, const float* data, int count) {
    // The count is in registers of four floats, not in floats: a whole matrix is 4. Negative
    // values are dropped because the casts would make them huge.
    if (Live() && first >= 0 && count >= 0)
        gfx_->SetVertexShaderConstant(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
}

void CRenderDevice::SetPixelShaderConstant(int first, const float* data, int count) {
    if (Live() && first >= 0 && count >= 0)
        gfx_->SetPixelShaderConstant(static_cast<uint32_t>(first), data, static_cast<uint32_t>(count));
}

// ---- constant writers ----------------------------------------------------------------------------------------------

void CRenderDevice::SetVSConstWorld(int r) {
    math::Mat4 t;
    // Transposed, each register holds one column of the matrix, so a vertex program gets each
    // output component as one dot product of the row vector with a register.
    math::MatrixTranspose(t, world_);
    SetVertexShaderConstant(r, &t.m[0][0], 4);
}

void CRenderDevice::SetVSConstWorldView(int r) {
    math::Mat4 t;
    math::MatrixTranspose(t, GetWorldView());
    SetVertexShaderConstant(r, &t.m[0][0], 4);
}

void CRenderDevice::SetVSConstWorldViewProj(int r) {
    math::Mat4 t;
    math::MatrixTranspose(t, GetWorldViewProj());
    SetVertexShaderConstant(r, &t.m[0][0], 4);
}

void CRenderDevice::SetVSConstWorldViewInverse(int r) {
    math::Mat4 inverse; // a singular world x view leaves the identity
    math::MatrixInverse(inverse, GetWorldView());
    // Not transposed, unlike the matrices above: normals need the inverse transpose, whose columns
    // are the rows of the inverse. A dot product with each of the three registers thus gives a
    // view-space normal.
    for (int row = 0; row < 3; ++row)
        SetVertexShaderConstant(r + row, inverse.m[row], 1);
}

void CRenderDevice::SetVSConstFog(int r) {
    // x * distance + y falls from 1 at the start to 0 at the end; an empty range means none at all.
    auto factors = [](float start, float end, float* out) {
        if (end == start) {
            out[0] = 0.0f;
            out[1] = 1.0f;
        } else {
            // With a start of 100 and an end of 300 this gives -0.005 and 1.5: the factor is 1 at
            // 100, 0.5 at 200 and 0 at 300. The result is not clamped here, so beyond the ends it
            // leaves 0..1.
            out[0] = -1.0f / (end - start);
            out[1] = end / (end - start);
        }
    };
    float c[4];
    factors(fogStart_, fogEnd_, c);
    // Fog and far fade share one register, fog in x and y, the fade in z and w.
    factors(farFadeStart_, farFadeEnd_, c + 2);
    SetVertexShaderConstant(r, c, 1);
}

void CRenderDevice::SetVSConstAmbient(int r) {
    // The colour is packed with alpha in the top byte and is written as red, green, blue, alpha:
    // 0x80FF0000 becomes 1, 0, 0 and about 0.5.
    const float c[4] = {
        static_cast<float>((ambient_ >> 16) & 0xFF) / 255.0f, static_cast<float>((ambient_ >> 8) & 0xFF) / 255.0f,
        static_cast<float>(ambient_ & 0xFF) / 255.0f, static_cast<float>((ambient_ >> 24) & 0xFF) / 255.0f};
    SetVertexShaderConstant(r, c, 1);
}

void CRenderDevice::SetVSConstDirectionalLight(int r, bool viewSpace) {
    // Both registers stay zero when the first light is not directional, so the program adds no
    // light. Only lights_[0] is looked at, whether selected or not.
    float c[8] = {};
    if (!lights_.empty() && lights_[0].type == gfx::LightType::Directional) {
        const gfx::Light& light = lights_[0];
        math::Vec3 d{light.direction.x, light.direction.y, light.direction.z};
        // The two forms differ in sign: the view-space vector is negated, the other keeps the
        // light's direction as stored. A vertex program has to be written for the one it is given.
        if (viewSpace) {
            math::Vec3TransformNormal(d, d, view_);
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
    SetVertexShaderConstant(r, c, 2);
}

void CRenderDevice::SetVSConstLightPositions(int r, int count, bool viewSpace) {
    if (count <= 0)
        return;
    // Each light takes 12 floats, three registers: position, colour, attenuation. Places beyond
    // the selection stay zero and so carry no colour: with a count of 4 and 2 lights selected, 12
    // registers are sent and the last 6 are zero.
    std::vector<float> c(static_cast<size_t>(count) * 12, 0.0f);
    for (int i = 0; i < count && static_cast<size_t>(i) < selectedLights_.size(); ++i) {
        const gfx::Light& light = lights_[static_cast<size_t>(selectedLights_[static_cast<size_t>(i)])];
        math::Vec3 p{light.position.x, light.position.y, light.position.z};
        if (viewSpace)
            math::Vec3TransformCoord(p, p, view_);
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
    SetVertexShaderConstant(r, c.data(), 3 * count);
}

void CRenderDevice::SetVSConstTextureAnim(int r, int slot) {
    // An unknown slot leaves a zero offset, so the texture stands still instead of keeping an
    // offset from an earlier draw.
    float c[4] = {};
    if (const TextureAnimSlot* s = GetTextureAnimSlot(slot)) {
        c[0] = s->Phase() * s->uShift;
        c[1] = s->Phase() * s->vShift;
    }
    SetVertexShaderConstant(r, c, 1);
}

} // namespace render
