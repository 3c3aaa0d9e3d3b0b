/*
 * Brings the device's fixed-function state in line with a 32-bit word of render flags, a preset
 * number and an optional texture animation. SetRenderMode is the entry for drawing: it sends
 * lighting, depth and blending from the flags, scrolls stage 0 if a slot is given, applies the
 * preset's texture stages and finally resets coordinates nobody claimed. It remembers the last
 * flags and preset and skips those two steps while they stay the same. The setters end in calls
 * that compare with the device's own value and send only a difference. Members such as the fog and
 * ambient values outlive a device reset, and SetDefaults sends them again, so it has to run once
 * the device is live.
 */
#include "render/renderstates.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "app/configinfo.h"
#include "render/keptstate.h"
#include "render/renderdevice.h"
#include "render/rendermode.h"
#include "render/textureregistry.h"
#include "render/transformstate.h"

namespace render {

namespace gfx = platform::gfx;

using gfx::RenderState;
using gfx::StageState;
using gfx::TextureOp;

namespace {

constexpr uint32_t Diffuse = gfx::texarg::Diffuse;
constexpr uint32_t Current = gfx::texarg::Current;
constexpr uint32_t Tex = gfx::texarg::Texture;
constexpr uint32_t Factor = gfx::texarg::TFactor;
// This and the next constant are modifiers, or'ed onto one of the arguments above: Complement
// takes one minus the value, AlphaReplicate copies the alpha into the colour channels.
constexpr uint32_t Complement = gfx::texarg::Complement;
constexpr uint32_t AlphaReplicate = gfx::texarg::AlphaReplicate;

// SetDefaults sets the comparison to Greater, so with this reference a pixel of alpha 0x80 is cut
// and one of 0x81 is drawn.
constexpr uint32_t AlphaTestRef = 0x80;
constexpr uint32_t DefaultTextureFactor = 0x1F1F1F1Fu;
// An upper bound, not a request: a device that offers 16 gets 3, one that offers 1 gets 1.
constexpr uint32_t MaxDefaultAnisotropy = 3;

// The stored fog colour stays while drawing.
constexpr int64_t StoredFog = -1;

struct BlendSetup {
    gfx::Blend source;
    gfx::Blend destination;
    bool blending;
    // Signed and 64 bits wide so that StoredFog (-1) cannot be mistaken for a colour: 0xFFFFFFFF
    // stays 4294967295 here.
    int64_t fogColor;
};

// Additive types fog towards black and modulating ones towards white or grey, so that fogged surfaces fade into
// the fog instead of adding or darkening it.
constexpr BlendSetup BlendTable[16] = {
    {gfx::Blend::One, gfx::Blend::Zero, false, StoredFog},
    {gfx::Blend::One, gfx::Blend::One, true, 0x000000},
    {gfx::Blend::One, gfx::Blend::InvSrcColor, true, 0x000000},
    {gfx::Blend::Zero, gfx::Blend::SrcColor, true, 0xFFFFFF},
    {gfx::Blend::DestColor, gfx::Blend::SrcColor, true, 0x808080},
    {gfx::Blend::SrcAlpha, gfx::Blend::InvSrcAlpha, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::InvSrcAlpha, true, 0x000000},
    {gfx::Blend::Zero, gfx::Blend::One, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
    {gfx::Blend::One, gfx::Blend::Zero, true, StoredFog},
};

uint32_t Value(TextureOp op) {
    return static_cast<uint32_t>(op);
}

// One stage's colour or alpha operation. An operation with two arguments sets ARG1 and ARG2, with one only ARG1,
// without any only the operation; arguments not named keep what an earlier preset left.
struct CombineArgs {
    TextureOp op;
    // The count, not an argument's value, decides what is sent, so the zeros the shorter CombineOp
    // overloads fill in never reach the device.
    int argc;
    uint32_t arg1;
    uint32_t arg2;
};

constexpr CombineArgs CombineOp(TextureOp op) {
    return {op, 0, 0, 0};
}
constexpr CombineArgs CombineOp(TextureOp op, uint32_t arg1) {
    return {op, 1, arg1, 0};
}
constexpr CombineArgs CombineOp(TextureOp op, uint32_t arg1, uint32_t arg2) {
    return {op, 2, arg1, arg2};
}

struct StageCombine {
    CombineArgs color;
    CombineArgs alpha;
};

// Where a preset's stages take their texture coordinates from, set after both stages' operations.
enum class StageCoords {
    // ApplyPreset sends no coordinate state for this one. SetRenderMode then puts stage 1 back on
    // its own coordinate set, and stage 0 too unless an animation scrolls it.
    Unchanged,
    ScrolledStage0,         // stage 0 keeps two generated (scrolled) coordinates
    ReflectedStage0,        // stage 0 looks up the reflection vector
    ReflectedStage1,        // stage 1 looks up the reflection vector
    ReflectedClampedStage1, // the same, clamped at the map's edges
    // Claims no generated coordinates, so the reset at the end of SetRenderMode sends the same
    // coordinate states again; what this adds for good is the clamping.
    PlainClampedStage1,     // stage 1 on its own coordinate set, clamped
};

struct PresetStages {
    StageCombine stage0;
    StageCombine stage1; // both operations Disable: stage 1 is off
    StageCoords coords;
};

constexpr StageCombine TextureTimesDiffuse = {CombineOp(TextureOp::Modulate, Tex, Diffuse),
                                              CombineOp(TextureOp::Modulate, Tex, Diffuse)};
constexpr StageCombine StageOff = {CombineOp(TextureOp::Disable), CombineOp(TextureOp::Disable)};
constexpr PresetStages PlainPreset = {TextureTimesDiffuse, StageOff, StageCoords::Unchanged};

// The presets by number. Preset 14 has a step of its own (CRenderStates::ApplyMultiplyAddPreset); its row here
// is the plain one and never read.
constexpr PresetStages PresetTable[25] = {
    /* 0 */ PlainPreset,
    /* 1 */
    {{CombineOp(TextureOp::Add, Tex, Diffuse), CombineOp(TextureOp::Modulate, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 2 */
    {{CombineOp(TextureOp::SelectArg1, Factor, Tex), CombineOp(TextureOp::SelectArg1, Factor, Tex)},
     StageOff,
     StageCoords::Unchanged},
    /* 3 */
    {{CombineOp(TextureOp::Add, Tex, Diffuse), CombineOp(TextureOp::Modulate, Tex, Diffuse)},
     {CombineOp(TextureOp::Modulate, Tex, Current), CombineOp(TextureOp::Modulate, Tex, Current)},
     StageCoords::ScrolledStage0},
    /* 4 */
    {TextureTimesDiffuse,
     {CombineOp(TextureOp::ModulateInvAlphaAddColor, Current, Tex), CombineOp(TextureOp::SelectArg1, Current, Tex)},
     StageCoords::ReflectedClampedStage1},
    /* 5 */
    {TextureTimesDiffuse,
     {CombineOp(TextureOp::ModulateInvAlphaAddColor, Current, Tex), CombineOp(TextureOp::SelectArg1, Current, Tex)},
     StageCoords::ReflectedClampedStage1},
    /* 6 */
    {TextureTimesDiffuse,
     {CombineOp(TextureOp::Modulate2x, Tex, Current), CombineOp(TextureOp::SelectArg2, Tex, Current)},
     StageCoords::ReflectedStage1},
    /* 7 */
    {{CombineOp(TextureOp::Modulate, Tex, Diffuse), CombineOp(TextureOp::Add, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 8 */
    {{CombineOp(TextureOp::Add, Tex, Diffuse), CombineOp(TextureOp::Add, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 9 */ {TextureTimesDiffuse, StageOff, StageCoords::ReflectedStage0},
    /* 10 */
    {{CombineOp(TextureOp::Modulate, Tex, Diffuse), CombineOp(TextureOp::Subtract, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 11 */
    {{CombineOp(TextureOp::Add, Tex, Diffuse), CombineOp(TextureOp::Subtract, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 12 */
    {{CombineOp(TextureOp::Modulate, Tex, Diffuse), CombineOp(TextureOp::SelectArg2, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 13 */
    {{CombineOp(TextureOp::SelectArg1, Factor, Tex), CombineOp(TextureOp::Modulate, Factor, Tex)},
     StageOff,
     StageCoords::Unchanged},
    /* 14 */ PlainPreset,
    /* 15 */
    {{CombineOp(TextureOp::DotProduct3, Tex, Factor), CombineOp(TextureOp::SelectArg1, Tex, Factor)},
     {CombineOp(TextureOp::Modulate, Current | Complement, Diffuse),
      CombineOp(TextureOp::Modulate, Current | Complement, Diffuse)},
     StageCoords::Unchanged},
    /* 16 */
    {{CombineOp(TextureOp::SelectArg1, Tex | AlphaReplicate, Factor), CombineOp(TextureOp::SelectArg1, Tex, Factor)},
     {CombineOp(TextureOp::Modulate, Current, Diffuse), CombineOp(TextureOp::Modulate, Current, Diffuse)},
     StageCoords::Unchanged},
    /* 17 */ PlainPreset,
    /* 18 */
    {{CombineOp(TextureOp::SelectArg2, Tex, Diffuse), CombineOp(TextureOp::Modulate, Tex, Diffuse)},
     StageOff,
     StageCoords::Unchanged},
    /* 19 */
    {TextureTimesDiffuse,
     {CombineOp(TextureOp::ModulateInvAlphaAddColor, Current, Tex), CombineOp(TextureOp::SelectArg2, Current, Diffuse)},
     StageCoords::PlainClampedStage1},
    /* 20 */
    {TextureTimesDiffuse,
     {CombineOp(TextureOp::ModulateInvAlphaAddColor, Current, Tex), CombineOp(TextureOp::SelectArg2, Current, Diffuse)},
     StageCoords::PlainClampedStage1},
    /* 21 */
    {{CombineOp(TextureOp::Add, Tex, Diffuse), CombineOp(TextureOp::Modulate, Tex, Diffuse)},
     {CombineOp(TextureOp::Modulate, Tex, Current), CombineOp(TextureOp::SelectArg2, Tex, Diffuse)},
     StageCoords::Unchanged},
    /* 22 */
    {{CombineOp(TextureOp::SelectArg1, Tex | AlphaReplicate), CombineOp(TextureOp::Disable)},
     StageOff,
     StageCoords::Unchanged},
    /* 23 */
    {{CombineOp(TextureOp::SelectArg1, Tex | AlphaReplicate), CombineOp(TextureOp::SelectArg1)},
     {CombineOp(TextureOp::SelectArg1, Current), CombineOp(TextureOp::SelectArg1, Tex)},
     StageCoords::Unchanged},
    /* 24 */
    {{CombineOp(TextureOp::SelectArg1, Tex), CombineOp(TextureOp::SelectArg1, Tex)},
     {CombineOp(TextureOp::SelectArg1, Current), CombineOp(TextureOp::SelectArg1, Tex)},
     StageCoords::Unchanged},
};

// Every number outside the table draws the plain way: texture times vertex colour.
const PresetStages& PresetStagesOf(int preset) {
    // The table has 25 rows, so 24 is the last number looked up; -1 and 25 both get the plain
    // preset. The test for negative numbers has to come before the indexing.
    if (preset < 0 || preset >= static_cast<int>(std::size(PresetTable)))
        return PlainPreset;
    return PresetTable[preset];
}

// Works through the public SetStageState, which gives every state the live check, the stage range
// check and the comparison. An operation with one argument sends two states and leaves ARG2 alone.
void SetStageColor(CRenderStates& states, int stage, const CombineArgs& args) {
    states.SetStageState(stage, StageState::ColorOp, Value(args.op));
    if (args.argc >= 1)
        states.SetStageState(stage, StageState::ColorArg1, args.arg1);
    if (args.argc >= 2)
        states.SetStageState(stage, StageState::ColorArg2, args.arg2);
}

void SetStageAlpha(CRenderStates& states, int stage, const CombineArgs& args) {
    states.SetStageState(stage, StageState::AlphaOp, Value(args.op));
    if (args.argc >= 1)
        states.SetStageState(stage, StageState::AlphaArg1, args.arg1);
    if (args.argc >= 2)
        states.SetStageState(stage, StageState::AlphaArg2, args.arg2);
}

void SetStageCombine(CRenderStates& states, int stage, const StageCombine& combine) {
    SetStageColor(states, stage, combine.color);
    SetStageAlpha(states, stage, combine.alpha);
}

} // namespace

// Sends nothing to the device; SetDefaults later brings it to the values the members hold.
CRenderStates::CRenderStates(RenderCore& core, CTextureRegistry& textures, CTransformState& transforms)
    : core_(core), textures_(textures), transforms_(transforms) {}

// ---- single states -------------------------------------------------------------------------------------------------

void CRenderStates::SetState(RenderState state, uint32_t value) {
    // Live() comes first because gfx is only dereferenced after it. Without a live device the
    // value is dropped here, so a setter whose value must survive stores it in a member as well.
    if (core_.Live() && core_.gfx->GetRenderState(state) != value)
        core_.gfx->SetRenderState(state, value);
}

void CRenderStates::SetStateF(RenderState state, float value) {
    // Float states share the 32-bit path, so the comparison with the device is made on the
    // converted word and not on the float.
    SetState(state, gfx::FloatBits(value));
}

void CRenderStates::SetStageState(int stage, StageState state, uint32_t value) {
    // The range is tested while the stage is still signed: -1 cast to uint32_t would be
    // 4294967295. Stages out of range are ignored, so callers may name a high stage without asking
    // how many there are.
    if (!core_.Live() || stage < 0 || stage >= gfx::MaxStages)
        return;
    if (core_.gfx->GetStageState(static_cast<uint32_t>(stage), state) != value)
        core_.gfx->SetStageState(static_cast<uint32_t>(stage), state, value);
}

// A forbidden state is held off, also against a reset that brought back the device's default.
void CRenderStates::SetLighting(bool on) {
    SetState(RenderState::Lighting, on && lightingAllowed_);
}

void CRenderStates::AllowLighting(bool allow) {
    // The old value has to be handed over before the member changes, or the new one would be taken
    // for the value found. The call passed along restores it through this same method, reaching
    // the object through the device instead of capturing it.
    KeepDeviceState("the lighting switch", lightingAllowed_,
                    [](CRenderDevice& device, bool found) { device.States().AllowLighting(found); });
    // Only forbidding touches the device. Allowing again sends nothing; lighting returns with the
    // next SetLighting(true).
    if (!allow)
        SetLighting(false);
    lightingAllowed_ = allow;
}

void CRenderStates::EnableFog(bool on) {
    SetState(RenderState::FogEnable, on && fogAllowed_);
}

void CRenderStates::AllowFog(bool allow) {
    // Follows AllowLighting step for step: hand over the old value, switch off if forbidden, then
    // store. Allowing fog does not turn it on by itself.
    KeepDeviceState("the fog switch", fogAllowed_,
                    [](CRenderDevice& device, bool found) { device.States().AllowFog(found); });
    if (!allow)
        EnableFog(false);
    fogAllowed_ = allow;
}

void CRenderStates::SetFogColor(uint32_t argb) {
    // This is the colour that blend types marked StoredFog draw with. SetBlendMode may put black,
    // grey or white on the device in its place, but it never changes this member.
    fogColor_ = argb;
    SetState(RenderState::FogColor, argb);
}

void CRenderStates::SetFogRange(float start, float end) {
    fogStart_ = start;
    fogEnd_ = end;
    // Linear fog is computed per vertex: from 100 to 300, a vertex at 200 is half fogged.
    // RangeFogEnable measures the distance from the eye instead of the depth, so fog does not
    // shift at the screen's edges as the view turns. Fog is not switched on here.
    SetState(RenderState::FogVertexMode, static_cast<uint32_t>(gfx::FogMode::Linear));
    SetStateF(RenderState::FogStart, start);
    SetStateF(RenderState::FogEnd, end);
    SetState(RenderState::RangeFogEnable, 1);
}

void CRenderStates::SetFarFadeRange(float start, float end) {
    // Kept as numbers only; no device state belongs to them.
    farFadeStart_ = start;
    farFadeEnd_ = end;
}

void CRenderStates::SetAmbient(uint32_t argb) {
    // The old colour is handed over before it is overwritten. SetDefaults passes ambient_ back
    // through this method, which leaves the member as it was and sends it to the new or reset
    // device.
    KeepDeviceState("the ambient light", ambient_,
                    [](CRenderDevice& device, uint32_t found) { device.States().SetAmbient(found); });
    ambient_ = argb;
    SetState(RenderState::Ambient, argb);
}

void CRenderStates::SetCullMode(gfx::CullMode mode) {
    SetState(RenderState::CullMode, static_cast<uint32_t>(mode));
}

void CRenderStates::SetFillMode(gfx::FillMode mode) {
    KeepDeviceState("the fill mode", fillMode_,
                    [](CRenderDevice& device, gfx::FillMode found) { device.States().SetFillMode(found); });
    fillMode_ = mode;
    SetState(RenderState::FillMode, static_cast<uint32_t>(mode));
}

void CRenderStates::SetClipping(bool on) {
    SetState(RenderState::Clipping, on);
}

void CRenderStates::EnableZTest(bool on) {
    SetState(RenderState::ZEnable, on);
}

void CRenderStates::EnableZWrite(bool on) {
    SetState(RenderState::ZWriteEnable, on);
}

void CRenderStates::SetAlphaTest(bool on) {
    // alphaTest_ records what was asked for, which may differ from the device: SetBlendMode reads
    // it to choose the alpha reference, and for blending types it switches the device's test on
    // without changing the member.
    SetState(RenderState::AlphaTestEnable, on);
    alphaTest_ = on;
}

void CRenderStates::SetTextureFactor(uint32_t argb) {
    SetState(RenderState::TextureFactor, argb);
}

void CRenderStates::SetMaterial(const gfx::Material& material) {
    if (core_.Live() && !(core_.gfx->GetMaterial() == material))
        core_.gfx->SetMaterial(material);
}

void CRenderStates::SetDiffuseMaterialSource(gfx::MaterialSource source) {
    SetState(RenderState::DiffuseMaterialSource, static_cast<uint32_t>(source));
}

void CRenderStates::SetAmbientMaterialSource(gfx::MaterialSource source) {
    SetState(RenderState::AmbientMaterialSource, static_cast<uint32_t>(source));
}

void CRenderStates::SetSpecularMaterialSource(gfx::MaterialSource source) {
    SetState(RenderState::SpecularMaterialSource, static_cast<uint32_t>(source));
}

void CRenderStates::SetEmissiveMaterialSource(gfx::MaterialSource source) {
    SetState(RenderState::EmissiveMaterialSource, static_cast<uint32_t>(source));
}

void CRenderStates::EnablePointSprites(bool on) {
    SetState(RenderState::PointSpriteEnable, on);
}

void CRenderStates::SetPointSizeMin(float size) {
    SetStateF(RenderState::PointSizeMin, size);
}

void CRenderStates::SetPointSizeMax(float size) {
    SetStateF(RenderState::PointSizeMax, size);
}

void CRenderStates::SetPointScale(bool on, float a, float b, float c) {
    SetState(RenderState::PointScaleEnable, on);
    // The three factors weigh the constant, linear and squared distance in the point's size. They
    // are not read while scaling is off, so the device keeps the earlier ones.
    if (on) {
        SetStateF(RenderState::PointScaleA, a);
        SetStateF(RenderState::PointScaleB, b);
        SetStateF(RenderState::PointScaleC, c);
    }
}

void CRenderStates::SetClipPlane(int index, const math::Plane& plane) {
    if (!core_.Live() || index < 0 || index >= gfx::MaxClipPlanes)
        return;
    const float values[4] = {plane.a, plane.b, plane.c, plane.d};
    float current[4];
    // If the device cannot tell its plane, the new one is sent at once; the order of the two tests
    // also keeps memcmp from reading an unfilled array. The comparison is bytewise, so 0.0 and
    // -0.0 count as different, which costs one extra call at worst.
    if (!core_.gfx->GetClipPlane(static_cast<uint32_t>(index), current) ||
        std::memcmp(current, values, sizeof values) != 0)
        core_.gfx->SetClipPlane(static_cast<uint32_t>(index), values);
}

void CRenderStates::SetClipPlaneEnable(uint32_t mask) {
    // Bit n enables plane n. Bits beyond the last plane are cut off: with 6 planes the mask would
    // be 0x3F. Zero switches them all off.
    SetState(RenderState::ClipPlaneEnable, mask & ((1u << gfx::MaxClipPlanes) - 1));
}

void CRenderStates::SetTextureAddress(gfx::TextureAddress mode, int stage) {
    auto value = static_cast<uint32_t>(mode);
    SetStageState(stage, StageState::AddressU, value);
    SetStageState(stage, StageState::AddressV, value);
    SetStageState(stage, StageState::AddressW, value);
}

void CRenderStates::SetTextureFiltering(bool filtered, int stage) {
    if (filtered) {
        SetStageState(stage, StageState::MagFilter, static_cast<uint32_t>(textureFilter_));
        SetStageState(stage, StageState::MinFilter, static_cast<uint32_t>(textureFilter_));
        // The mip filter stays Linear even when textureFilter_ is Anisotropic, since anisotropic
        // filtering applies to magnification and minification, not to blending between mip levels.
        SetStageState(stage, StageState::MipFilter, static_cast<uint32_t>(gfx::TextureFilter::Linear));
    } else {
        auto point = static_cast<uint32_t>(gfx::TextureFilter::Point);
        SetStageState(stage, StageState::MinFilter, point);
        SetStageState(stage, StageState::MagFilter, point);
        SetStageState(stage, StageState::MipFilter, point);
    }
}

void CRenderStates::SetAnisotropicFiltering(bool on) {
    app::CConfigInfo* config = app::GetConfigInfo();
    // Without a configuration the setting counts as on, so the caller's wish and the device's
    // capability decide alone. All three must agree, otherwise the filter is Linear.
    bool setting = config ? config->GetInt(app::CFG_GFX_FILTERANISO) != 0 : true;
    textureFilter_ =
        on && setting && core_.caps.anisotropicFilter ? gfx::TextureFilter::Anisotropic : gfx::TextureFilter::Linear;
    // Applies the new filter at once, and to every stage: one that was set to point filtering is
    // filtered again after this.
    for (int stage = 0; stage < gfx::MaxStages; ++stage)
        SetTextureFiltering(true, stage);
}

// ---- blend types and the render mode -------------------------------------------------------------------------------

void CRenderStates::SetBlendMode(uint32_t blendType) {
    // Depends on the preceding SetAlphaTest. A reference of 0 with the Greater comparison cuts
    // only pixels whose alpha is exactly 0.
    alphaRef_ = alphaTest_ ? AlphaTestRef : 0;
    // The mask limits the index to 0 to 15, the table's exact size, so any flags word can be
    // passed.
    const BlendSetup& setup = BlendTable[blendType & rendermode::BlendMask];
    // Added colour has no meaningful alpha: nothing may be cut away.
    if ((blendType & rendermode::BlendMask) == BlendColorAdd)
        alphaRef_ = 0;
    SetState(RenderState::SrcBlend, static_cast<uint32_t>(setup.source));
    SetState(RenderState::DestBlend, static_cast<uint32_t>(setup.destination));
    SetState(RenderState::AlphaBlendEnable, setup.blending);
    SetState(RenderState::AlphaRef, alphaRef_);
    // Blending types test alpha even when the flags did not ask for it. Type 5 without the
    // AlphaTest flag has reference 0, so fully transparent pixels are dropped before they are
    // blended. Without blending the switch stays as SetAlphaTest left it.
    if (setup.blending)
        SetState(RenderState::AlphaTestEnable, 1);
    // The fog colour is the one that makes the blend do nothing. Type 3 multiplies the destination
    // by the source, so white keeps it. Type 4 gives twice source times destination, and 0x80 of
    // 255 is about one half, so grey keeps it nearly unchanged.
    SetState(RenderState::FogColor, setup.fogColor == StoredFog ? fogColor_ : static_cast<uint32_t>(setup.fogColor));
}

void CRenderStates::SetRenderMode(uint32_t flags, int preset, int animSlot) {
    // The Overlay word 0xE0000005 has the top three bits set and AlphaTest clear: lighting, depth
    // test and depth writes go off, no alpha test is asked for, and the blend type is 5.
    if (!modeCached_ || flags != cachedFlags_) {
        SetLighting((flags & rendermode::LightingOff) == 0);
        // Must come before SetBlendMode, which reads the alphaTest_ set here and may switch the
        // device's test on; in the other order this call would switch it off again.
        SetAlphaTest((flags & rendermode::AlphaTest) != 0);
        EnableZTest((flags & rendermode::ZTestOff) == 0);
        EnableZWrite((flags & rendermode::ZWriteOff) == 0);
        SetBlendMode(flags & rendermode::BlendMask);
    }
    // Outside the comparison with the cached preset, so a map changed by SetCubeEnvMap is picked
    // up even if the preset stays. Presets 5 and 20 have the same stages as 4 and 19 but use
    // whatever texture stage 1 holds.
    if (preset == 4 || preset == 19)
        textures_.SetTexture(cubeEnvMap_, 1);

    bool animApplied = false;
    // Also done on every call, because the phase can move on while flags and preset stay the same.
    // The slot -1 means no animation, and a slot that is not found is treated the same way.
    if (!texGenSuppressed_ && animSlot != -1) {
        if (const TextureAnimSlot* slot = textures_.GetTextureAnimSlot(animSlot)) {
            const float phase = slot->Phase();
            math::Mat4 scroll;
            // Two-dimensional coordinates enter the texture matrix as (u, v, 1), so the third row
            // is what gets added. With phase 0.25 and uShift 2, this entry is 0.5 and u moves by
            // half a texture.
            scroll.m[2][0] = phase * slot->uShift;
            scroll.m[2][1] = phase * slot->vShift;
            transforms_.SetTextureTransform(scroll, 0);
            SetStageState(0, StageState::TexCoordIndex, 0);
            SetStageState(0, StageState::TextureTransformFlags, gfx::ttf::Count2);
            animApplied = true;
        }
    }

    if (!modeCached_ || preset != cachedPreset_) {
        // Whether stage 0 keeps generated coordinates depends on the preset alone; the animation is judged
        // separately below, so a scroll applied once does not outlive the preset it was applied with.
        keepStage0TexGen_ = false;
        // Both claims are cleared before ApplyPreset, which sets them again only for presets that
        // generate coordinates. They then hold for later calls with the same preset.
        keepStage1TexGen_ = false;
        ApplyPreset(preset);
    }
    // Checked on every call, not just when the preset changes: if one surface scrolled and the
    // next has the same preset but slot -1, this is what stops the scroll. Preset 3 keeps its
    // transform even without an animation. Suppression overrides both.
    if ((!keepStage0TexGen_ && !animApplied) || texGenSuppressed_) {
        SetStageState(0, StageState::TextureTransformFlags, gfx::ttf::Disable);
        SetStageState(0, StageState::TexCoordIndex, 0);
    }
    // Stage 1 returns to the second coordinate set, not the first. No animation test is needed,
    // since a scroll only touches stage 0.
    if (!keepStage1TexGen_ || texGenSuppressed_) {
        SetStageState(1, StageState::TextureTransformFlags, gfx::ttf::Disable);
        SetStageState(1, StageState::TexCoordIndex, 1);
    }
    // Stored last, because the comparisons above need the previous call's values.
    cachedPreset_ = preset;
    cachedFlags_ = flags;
    modeCached_ = true;
}

// The stage's coordinates become the eye-space reflection vector, turned back into world directions.
void CRenderStates::SetReflection(int stage) {
    // The caller must also set the stage's keep flag, or the end of SetRenderMode would undo these
    // states straight away. Three coordinates are kept because the vector is a direction used to
    // look into the map.
    SetStageState(stage, StageState::TexCoordIndex, gfx::texcoordgen::CameraSpaceReflectionVector);
    SetStageState(stage, StageState::TextureTransformFlags, gfx::ttf::Count3);
    transforms_.SetTextureTransform(transforms_.GetBillboardMatrix(), stage);
}

void CRenderStates::ApplyPreset(int preset) {
    // Leaves before the table is read, because a table row has no place for the third argument and
    // the additional stage this preset needs. Both keep flags stay false, so its stages get plain
    // coordinates.
    if (preset == 14) {
        ApplyMultiplyAddPreset();
        return;
    }
    const PresetStages& setup = PresetStagesOf(preset);
    SetStageCombine(*this, 0, setup.stage0);
    SetStageCombine(*this, 1, setup.stage1);
    switch (setup.coords) {
    case StageCoords::Unchanged:
        break;
    case StageCoords::ScrolledStage0:
        // Only the coordinate count is set. The matrix is the one the animation step of
        // SetRenderMode has just loaded or, without an animation, the one already on the device.
        SetStageState(0, StageState::TextureTransformFlags, gfx::ttf::Count2);
        keepStage0TexGen_ = true;
        break;
    case StageCoords::ReflectedStage0:
        SetReflection(0);
        keepStage0TexGen_ = true;
        break;
    case StageCoords::ReflectedStage1:
        SetReflection(1);
        keepStage1TexGen_ = true;
        break;
    case StageCoords::ReflectedClampedStage1:
        SetReflection(1);
        // Clamping is not undone by later presets. SetDefaults starts stage 1 clamped as well, so
        // wrapping there has to be requested through SetTextureAddress.
        SetTextureAddress(gfx::TextureAddress::Clamp, 1);
        keepStage1TexGen_ = true;
        break;
    case StageCoords::PlainClampedStage1:
        SetStageState(1, StageState::TexCoordIndex, 1);
        SetStageState(1, StageState::TextureTransformFlags, gfx::ttf::Disable);
        SetTextureAddress(gfx::TextureAddress::Clamp, 1);
        break;
    }
    // A second stage in use ends the chain at stage 2; with stage 1 off the chain ends there already.
    if (setup.stage1.color.op != TextureOp::Disable)
        SetStageColor(*this, 2, CombineOp(TextureOp::Disable));
}

// Stage 1 adds the texture times the diffuse colour to the first stage's colour; a third stage, where the device
// has one, adds a third texture.
void CRenderStates::ApplyMultiplyAddPreset() {
    SetStageColor(*this, 0, CombineOp(TextureOp::SelectArg1, Tex));
    SetStageAlpha(*this, 0, CombineOp(TextureOp::SelectArg1));
    // MultiplyAdd takes a third argument, ARG0, which SetStageColor cannot send, so the colour
    // states are set one by one.
    SetStageState(1, StageState::ColorOp, Value(TextureOp::MultiplyAdd));
    SetStageState(1, StageState::ColorArg0, Diffuse);
    SetStageState(1, StageState::ColorArg1, Current);
    SetStageState(1, StageState::ColorArg2, Tex);
    SetStageAlpha(*this, 1, CombineOp(TextureOp::Modulate, Tex, Diffuse));
    // With two textures the chain ends at stage 2. With three or more, stage 2 is used and the
    // Disable moves on to stage 3, where an earlier preset's operation could otherwise still run.
    if (core_.caps.maxSimultaneousTextures > 2) {
        SetStageColor(*this, 2, CombineOp(TextureOp::Add, Current, Tex));
        SetStageAlpha(*this, 2, CombineOp(TextureOp::SelectArg1, Current));
        SetStageColor(*this, 3, CombineOp(TextureOp::Disable));
    } else {
        SetStageColor(*this, 2, CombineOp(TextureOp::Disable));
    }
}

// ---- defaults ------------------------------------------------------------------------------------------------------

void CRenderStates::SetDefaults(bool hardwareTnL) {
    // SetState checks for a live device by itself, but the shader constant below goes straight to
    // gfx.
    if (!core_.Live())
        return;
    SetState(RenderState::AlphaRef, alphaRef_);
    SetState(RenderState::AlphaFunc, static_cast<uint32_t>(gfx::Cmp::Greater));
    // The members are passed back through their own setters: they keep their values, and the
    // device receives whatever it lost.
    SetFogRange(fogStart_, fogEnd_);
    SetFogColor(fogColor_);
    SetState(RenderState::DitherEnable, 1);
    SetState(RenderState::TextureFactor, DefaultTextureFactor);

    SetTextureFiltering(true, 0);
    SetStageState(0, StageState::TexCoordIndex, 0);
    SetTextureAddress(gfx::TextureAddress::Wrap, 0);
    SetTextureFiltering(true, 1);
    SetStageState(1, StageState::TexCoordIndex, 1);
    SetTextureAddress(gfx::TextureAddress::Clamp, 1);
    SetTextureFiltering(true, 2);
    SetTextureFiltering(true, 3);

    SetAmbient(ambient_);
    gfx::Material material;
    material.diffuse = {1, 1, 1, 1};
    material.ambient = {1, 1, 1, 1};
    // Black specular and emissive colours with a power of 0 give no highlight and no glow, so the
    // white diffuse and ambient colours leave the light's own colour untinted.
    material.specular = {0, 0, 0, 1};
    material.emissive = {0, 0, 0, 1};
    material.power = 0;
    SetMaterial(material);
    SetDiffuseMaterialSource(gfx::MaterialSource::Material);
    // The ambient term takes the vertex colour instead of the material's. The device honours this
    // only with ColorVertex on, which is set further down.
    SetAmbientMaterialSource(gfx::MaterialSource::Color1);
    SetEmissiveMaterialSource(gfx::MaterialSource::Material);
    SetSpecularMaterialSource(gfx::MaterialSource::Material);
    SetClipping(!hardwareTnL);

    // The device was new or reset: send every state of the current mode.
    modeCached_ = false;
    // Has to follow the fog colour and alpha reference sent above, because the current blend type
    // may replace both. No animation slot is passed, so stage 0 starts unscrolled unless the
    // preset says otherwise.
    SetRenderMode(cachedFlags_, cachedPreset_, -1);

    // Fills one four-component register, number 95, with constants for vertex shaders. It is sent
    // unconditionally, without the comparison the states go through.
    const float constants[4] = {0.0f, 1.0f, 0.5f, 2.0f};
    core_.gfx->SetVertexShaderConstant(95, constants, 1);

    const uint32_t anisotropy = std::min(core_.caps.maxAnisotropy, MaxDefaultAnisotropy);
    for (int stage = 0; stage < gfx::MaxStages; ++stage)
        SetStageState(stage, StageState::MaxAnisotropy, anisotropy);
    // Normals are brought back to unit length after the transform; without this, a scaled model
    // would be lit too brightly or too darkly.
    SetState(RenderState::NormalizeNormals, 1);
    SetState(RenderState::LocalViewer, 1);
    SetState(RenderState::SpecularEnable, 0);
    SetState(RenderState::ColorVertex, 1);
    // Where the device has no table fog, that mode is set to None, leaving the vertex fog from
    // SetFogRange. Otherwise the state is not touched.
    if (!core_.caps.tableFog)
        SetState(RenderState::FogTableMode, static_cast<uint32_t>(gfx::FogMode::None));
}

void CRenderStates::SetCubeEnvMap(int textureIndex) {
    KeepDeviceState("the cube environment map", cubeEnvMap_,
                    [](CRenderDevice& device, int found) { device.States().SetCubeEnvMap(found); });
    // Nothing is bound yet: the next SetRenderMode with preset 4 or 19 puts this texture on stage
    // 1.
    cubeEnvMap_ = textureIndex;
}

void CRenderStates::SetShadowColor(uint32_t argb) {
    // The old colour is handed over first, as in SetAmbient, but the new one is only stored: no
    // device state follows from it here.
    KeepDeviceState("the shadow colour", shadowColor_,
                    [](CRenderDevice& device, uint32_t found) { device.States().SetShadowColor(found); });
    shadowColor_ = argb;
}

void CRenderStates::SetShadowsEnabled(bool on) {
    KeepDeviceState("the shadow switch", shadowsEnabled_,
                    [](CRenderDevice& device, bool found) { device.States().SetShadowsEnabled(found); });
    // Like the shadow colour, just a stored value; changing it does not alter the device or the
    // cached render mode.
    shadowsEnabled_ = on;
}

} // namespace render
