/*
 * Keeps the drawing state in memory, checks requests against it and passes valid work to the
 * Backend functions. Set methods store a value and raise bits in dirty_ for the group that
 * changed; draw methods check scene, layout, buffers and index range, then describe the work in a
 * DrawCall. A device must be created before a scene can open, draws need an open scene, and
 * Present, ReadSurface and ResetDevice need it closed. A registry of live resources lets a
 * destroyed one be unbound and lets device release detach the rest. Refusals go through Fail,
 * which stores the message.
 */
#include "platform/gfx/devicecore.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/gfx/formats.h"

namespace platform::gfx {

namespace {

// Gives the array slot of a state without a range check; callers compare with Count first or pass
// a named state.
size_t Idx(RenderState s) {
    return static_cast<size_t>(s);
}
size_t Idx(StageState s) {
    return static_cast<size_t>(s);
}

// An enum variable can hold a number cast from elsewhere, so the value itself is tested: 1 to 6
// pass, 0 and 7 do not.
bool IsPrimitiveType(PrimitiveType type) {
    uint32_t t = static_cast<uint32_t>(type);
    return t >= 1 && t <= 6;
}

} // namespace

// Vertices, or indices, that count primitives take. Ten triangles need 30 as a list but 12 as a
// strip or fan, where each triangle after the first adds one. The arithmetic is 32-bit and relies
// on the limit in CheckDraw.
uint32_t PrimitiveElementCount(PrimitiveType type, uint32_t count) {
    if (count == 0) {
        // Without this, an empty strip or fan would ask for one or two elements; the draw methods
        // take 0 to mean that there is nothing to do.
        return 0;
    }
    switch (type) {
    case PrimitiveType::PointList:
        return count;
    case PrimitiveType::LineList:
        return count * 2;
    case PrimitiveType::LineStrip:
        return count + 1;
    case PrimitiveType::TriangleList:
        return count * 3;
    case PrimitiveType::TriangleStrip:
    case PrimitiveType::TriangleFan:
        return count + 2;
    }
    // Reached only by a value that is none of the enumerators.
    return 0;
}

DeviceCore::DeviceCore() {
    // The getters give the default states even before a device exists.
    ResetStates();
}

DeviceCore::~DeviceCore() {
    ShutdownCore();
}

// Detaches the live resources from the device without deleting them, because the objects belong to
// whoever holds the pointers the Create methods gave out. The backend hears of each resource
// before that resource is orphaned.
void DeviceCore::OrphanResources() {
    // Copy first: orphaning must not change the set while it is walked.
    std::vector<ResourceBase*> live(resources_.begin(), resources_.end());
    for (ResourceBase* r : live) {
        BackendResourceGone(r);
        r->Orphan();
    }
    resources_.clear();
}

// Drops the resources, bindings and shader tables. It does not call BackendReleaseDevice; that is
// done by ReleaseDevice.
void DeviceCore::ShutdownCore() {
    OrphanResources();
    textures_.fill(nullptr);
    streams_.fill(Stream{});
    indices_ = nullptr;
    renderTarget_ = nullptr;
    depthSurface_ = nullptr;
    vertexShaders_.clear();
    pixelShaders_.clear();
    // This may point into an entry of vertexShaders_, which has just been destroyed.
    currentLayout_ = nullptr;
}

// Returns false whatever the message, so a check can end with return Fail(...). While recording,
// the message also becomes an "error" entry, which follows the entry of the refused call because
// methods record themselves before they check.
bool DeviceCore::Fail(const std::string& message) const {
    lastError_ = message;
    if (recording_) {
        calls_.push_back({"error", message});
    }
    return false;
}

// Adds a call to the log when recording is on. The format is printf-style, so its arguments must
// match it in type and number; a null format leaves args empty.
void DeviceCore::Record(const char* name, const char* format, ...) const {
    if (!recording_) {
        return;
    }
    CallRecord record;
    record.name = name;
    if (format) {
        char buffer[512];
        va_list args;
        va_start(args, format);
        // Text beyond 511 characters is cut off, and the buffer stays zero-terminated.
        vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        record.args = buffer;
    }
    calls_.push_back(std::move(record));
}

// ---- adapter -----------------------------------------------------------------------------------------------------

bool DeviceCore::CheckDepthStencilMatch(Format adapterFormat, Format backBufferFormat, Format depthFormat) const {
    (void)adapterFormat;
    // The adapter format plays no part: a colour back buffer goes with either depth format.
    return GetFormatInfo(backBufferFormat).color && (depthFormat == Format::D16 || depthFormat == Format::D24S8);
}

bool DeviceCore::CheckMultiSample(Format format, bool windowed, uint32_t samples) const {
    (void)windowed;
    if (!GetFormatInfo(format).valid) {
        return false;
    }
    // 0 means no multisampling. A count of 1 is refused, and from 2 up to the device maximum each
    // count passes, so with a maximum of 4 the value 3 is accepted too.
    return samples == 0 || (samples >= 2 && samples <= caps_.maxMultiSample);
}

// Formats a texture may have to be drawn into. ValidatePresentParams allows back buffers a shorter
// list, without the two 15-bit formats.
bool DeviceCore::CheckRenderTargetFormat(Format format) const {
    switch (format) {
    case Format::A8R8G8B8:
    case Format::X8R8G8B8:
    case Format::R5G6B5:
    case Format::X1R5G5B5:
    case Format::A1R5G5B5:
        return true;
    default:
        return false;
    }
}

// ---- device life -------------------------------------------------------------------------------------------------

bool DeviceCore::ValidatePresentParams(const PresentParams& p) const {
    // The reason for a refusal is left in lastError_, and CreateDevice and ResetDevice put their
    // own name in front of it. While recording, such a refusal therefore leaves two error entries,
    // the bare one and the prefixed one.
    if (p.backBufferWidth == 0 || p.backBufferHeight == 0 || p.backBufferWidth > 16384 || p.backBufferHeight > 16384) {
        return Fail("back-buffer size " + std::to_string(p.backBufferWidth) + "x" + std::to_string(p.backBufferHeight) +
                    " is not possible");
    }
    if (p.backBufferFormat != Format::A8R8G8B8 && p.backBufferFormat != Format::X8R8G8B8 &&
        p.backBufferFormat != Format::R5G6B5) {
        return Fail(std::string("back-buffer format ") + FormatName(p.backBufferFormat) + " is not supported");
    }
    // The depth format is looked at only when an automatic depth buffer is wanted; otherwise it
    // may hold anything.
    if (p.autoDepthStencil && p.depthStencilFormat != Format::D16 && p.depthStencilFormat != Format::D24S8) {
        return Fail(std::string("depth format ") + FormatName(p.depthStencilFormat) + " is not supported");
    }
    if (!CheckMultiSample(p.backBufferFormat, p.windowed, p.multiSample)) {
        return Fail("multisampling with " + std::to_string(p.multiSample) + " samples is not supported");
    }
    return true;
}

// Builds the back buffer and the optional depth surface from params_, which must be up to date.
// The old surfaces are destroyed, so renderTarget_ and depthSurface_ may dangle until
// BindDefaultTargets runs; nothing may use them in between.
void DeviceCore::MakeSurfaces() {
    backBuffer_ = std::make_unique<SurfaceCore>(SurfaceCore::Kind::BackBuffer, params_.backBufferWidth,
                                                params_.backBufferHeight, params_.backBufferFormat);
    // Needed when a reset turns the automatic depth buffer off: the old one must not stay.
    autoDepth_.reset();
    if (params_.autoDepthStencil) {
        autoDepth_ = std::make_unique<SurfaceCore>(SurfaceCore::Kind::AutoDepth, params_.backBufferWidth,
                                                   params_.backBufferHeight, params_.depthStencilFormat);
    }
}

// Points drawing at the device's own surfaces and opens the viewport to their full size. Without
// an automatic depth buffer depthSurface_ becomes null, which Clear takes as having no depth to
// clear.
void DeviceCore::BindDefaultTargets() {
    renderTarget_ = backBuffer_.get();
    depthSurface_ = autoDepth_.get();
    viewport_ = Viewport{0, 0, params_.backBufferWidth, params_.backBufferHeight, 0.0f, 1.0f};
    dirty_ |= dirty::RenderTarget | dirty::Viewport;
}

// Starts the device and puts all state at its defaults. Nothing but the log and the last error
// changes until the backend has succeeded, so a failed call can be repeated with other parameters.
bool DeviceCore::CreateDevice(void* sdlWindow, const PresentParams& params) {
    Record("CreateDevice", "%ux%u windowed=%d samples=%u", params.backBufferWidth, params.backBufferHeight,
           params.windowed ? 1 : 0, params.multiSample);
    if (created_) {
        return Fail("CreateDevice: the device exists already");
    }
    if (!ValidatePresentParams(params)) {
        return Fail("CreateDevice: " + lastError_);
    }
    // No message is added here when the backend fails.
    if (!BackendCreateDevice(sdlWindow, params)) {
        return false;
    }
    created_ = true;
    // Stored before the next three calls, since each of them reads params_.
    params_ = params;
    MakeSurfaces();
    ResetStates();
    BindDefaultTargets();
    return true;
}

// Puts states, transforms, lights, constants and bindings at their defaults. The shader tables are
// not touched, so handles created earlier stay known, though none is selected afterwards.
void DeviceCore::ResetStates() {
    // States not named below start at zero, which for the switches among them, such as
    // AlphaBlendEnable, means off.
    renderStates_.fill(0);
    auto rs = [&](RenderState s, uint32_t v) { renderStates_[Idx(s)] = v; };
    // Depth testing starts on only when the device has its own depth buffer.
    rs(RenderState::ZEnable, params_.autoDepthStencil ? 1 : 0);
    rs(RenderState::FillMode, static_cast<uint32_t>(FillMode::Solid));
    rs(RenderState::ZWriteEnable, 1);
    rs(RenderState::SrcBlend, static_cast<uint32_t>(Blend::One));
    rs(RenderState::DestBlend, static_cast<uint32_t>(Blend::Zero));
    rs(RenderState::BlendOp, static_cast<uint32_t>(BlendOp::Add));
    rs(RenderState::CullMode, static_cast<uint32_t>(CullMode::CounterClockwise));
    rs(RenderState::ZFunc, static_cast<uint32_t>(Cmp::LessEqual));
    rs(RenderState::AlphaFunc, static_cast<uint32_t>(Cmp::Always));
    // Every state is a 32-bit integer, so a float is stored as its bit pattern: 1.0f becomes
    // 0x3F800000, not 1.
    rs(RenderState::FogEnd, FloatBits(1.0f));
    rs(RenderState::FogDensity, FloatBits(1.0f));
    rs(RenderState::StencilFail, static_cast<uint32_t>(StencilOp::Keep));
    rs(RenderState::StencilZFail, static_cast<uint32_t>(StencilOp::Keep));
    rs(RenderState::StencilPass, static_cast<uint32_t>(StencilOp::Keep));
    rs(RenderState::StencilFunc, static_cast<uint32_t>(Cmp::Always));
    rs(RenderState::StencilMask, 0xFFFFFFFFu);
    rs(RenderState::StencilWriteMask, 0xFFFFFFFFu);
    rs(RenderState::TextureFactor, 0xFFFFFFFFu);
    rs(RenderState::Clipping, 1);
    rs(RenderState::Lighting, 1);
    rs(RenderState::ColorVertex, 1);
    rs(RenderState::LocalViewer, 1);
    rs(RenderState::DiffuseMaterialSource, static_cast<uint32_t>(MaterialSource::Color1));
    rs(RenderState::SpecularMaterialSource, static_cast<uint32_t>(MaterialSource::Color2));
    rs(RenderState::PointSize, FloatBits(1.0f));
    rs(RenderState::PointSizeMax, FloatBits(64.0f));
    rs(RenderState::PointScaleA, FloatBits(1.0f));
    rs(RenderState::MultisampleAntialias, 1);
    rs(RenderState::ColorWriteEnable, 0xF);

    // Only stage 0 works at first: it multiplies texture and current colour and takes alpha from
    // the texture. The later stages are disabled but already have usable arguments, so setting
    // their operations is enough to bring them in.
    for (uint32_t stage = 0; stage < MaxStages; ++stage) {
        auto& s = stageStates_[stage];
        s.fill(0);
        s[Idx(StageState::ColorOp)] = static_cast<uint32_t>(stage == 0 ? TextureOp::Modulate : TextureOp::Disable);
        s[Idx(StageState::ColorArg0)] = texarg::Current;
        s[Idx(StageState::ColorArg1)] = texarg::Texture;
        s[Idx(StageState::ColorArg2)] = texarg::Current;
        s[Idx(StageState::AlphaOp)] = static_cast<uint32_t>(stage == 0 ? TextureOp::SelectArg1 : TextureOp::Disable);
        s[Idx(StageState::AlphaArg0)] = texarg::Current;
        s[Idx(StageState::AlphaArg1)] = texarg::Texture;
        s[Idx(StageState::AlphaArg2)] = texarg::Current;
        // Each stage reads the texture coordinate set of its own number.
        s[Idx(StageState::TexCoordIndex)] = stage;
        s[Idx(StageState::AddressU)] = static_cast<uint32_t>(TextureAddress::Wrap);
        s[Idx(StageState::AddressV)] = static_cast<uint32_t>(TextureAddress::Wrap);
        s[Idx(StageState::AddressW)] = static_cast<uint32_t>(TextureAddress::Wrap);
        s[Idx(StageState::MagFilter)] = static_cast<uint32_t>(TextureFilter::Point);
        s[Idx(StageState::MinFilter)] = static_cast<uint32_t>(TextureFilter::Point);
        s[Idx(StageState::MipFilter)] = static_cast<uint32_t>(TextureFilter::None);
        s[Idx(StageState::MaxAnisotropy)] = 1;
    }
    transforms_.fill(Matrix::Identity());
    material_ = Material{};
    lights_.clear();
    lightEnabled_.clear();
    // lightEnabled_ and enabledLights_ describe the same thing in two forms and must be emptied
    // together.
    enabledLights_.clear();
    std::memset(clipPlanes_, 0, sizeof clipPlanes_);
    std::memset(vsConst_, 0, sizeof vsConst_);
    std::memset(psConst_, 0, sizeof psConst_);
    // The bindings are dropped as well, so after a device reset the caller has to set textures,
    // streams and indices again.
    textures_.fill(nullptr);
    streams_.fill(Stream{});
    indices_ = nullptr;
    baseVertex_ = 0;
    vertexShader_ = 0;
    pixelShader_ = 0;
    // With no layout CheckDraw refuses every draw until SetVertexShader is called with a format or
    // a handle.
    currentLayout_ = nullptr;
    // Raises all groups, so nothing the backend took over from earlier state is treated as
    // current.
    dirty_ = dirty::All;
}

// Restarts an existing device with new parameters. The checks run before the backend is called,
// and a refusal leaves the states and surfaces held here as they were.
bool DeviceCore::ResetDevice(const PresentParams& params) {
    Record("ResetDevice", "%ux%u windowed=%d samples=%u", params.backBufferWidth, params.backBufferHeight,
           params.windowed ? 1 : 0, params.multiSample);
    if (!created_) {
        return Fail("ResetDevice: no device");
    }
    // Only the Lost answer stops a reset; any other state lets it go on.
    if (TestCooperativeLevel() == DeviceState::Lost) {
        return Fail("ResetDevice: the device is lost");
    }
    size_t alive = LiveResourceCount(Pool::Default);
    // Default-pool resources must be destroyed by their owners first; one forgotten texture is
    // enough for a refusal. Resources of other pools may stay alive and remain registered.
    if (alive > 0) {
        return Fail("ResetDevice: " + std::to_string(alive) + " resources of the default pool are still alive");
    }
    if (!ValidatePresentParams(params)) {
        return Fail("ResetDevice: " + lastError_);
    }
    if (inScene_) {
        return Fail("ResetDevice: called inside a scene");
    }
    if (!BackendResetDevice(params)) {
        return false;
    }
    // The same order as in CreateDevice: parameters, surfaces, states, targets.
    params_ = params;
    MakeSurfaces();
    ResetStates();
    BindDefaultTargets();
    return true;
}

// Without a device the answer is Ok and the backend is not asked, so only a created device can be
// reported as lost.
DeviceState DeviceCore::TestCooperativeLevel() {
    if (!created_) {
        return DeviceState::Ok;
    }
    return BackendTestCooperativeLevel();
}

// Ends the device while callers may still hold resources. A second call does nothing but record
// itself.
void DeviceCore::ReleaseDevice() {
    Record("ReleaseDevice");
    if (!created_) {
        return;
    }
    BackendReleaseDevice();
    // This empties the registry, so a resource destroyed later finds no entry in Unregister, which
    // then returns at once.
    OrphanResources();
    textures_.fill(nullptr);
    streams_.fill(Stream{});
    indices_ = nullptr;
    created_ = false;
    inScene_ = false;
    // The two pointers do not own their surfaces and are cleared before those surfaces are
    // destroyed.
    renderTarget_ = nullptr;
    depthSurface_ = nullptr;
    backBuffer_.reset();
    autoDepth_.reset();
}

bool DeviceCore::MakeCurrent() {
    Record("MakeCurrent");
    if (!created_) {
        return Fail("MakeCurrent: no device");
    }
    return BackendMakeCurrent();
}

void DeviceCore::DoneCurrent() {
    Record("DoneCurrent");
    // Without a device there is nothing to let go of, and this is not treated as an error.
    if (created_) {
        BackendDoneCurrent();
    }
}

// ---- frame -------------------------------------------------------------------------------------------------------

bool DeviceCore::BeginScene() {
    Record("BeginScene");
    if (!created_) {
        return Fail("BeginScene: no device");
    }
    if (inScene_) {
        return Fail("BeginScene: a scene is open already");
    }
    // A scene is no more than this flag; the backend is not told. CheckDraw requires it to be set.
    inScene_ = true;
    return true;
}

bool DeviceCore::EndScene() {
    Record("EndScene");
    if (!inScene_) {
        return Fail("EndScene: no scene is open");
    }
    inScene_ = false;
    return true;
}

bool DeviceCore::Present() {
    Record("Present");
    if (!created_) {
        return Fail("Present: no device");
    }
    if (inScene_) {
        // EndScene has to come first, so a frame with a scene still open is not shown.
        return Fail("Present: called inside a scene");
    }
    return BackendPresent();
}

// The picture covers the whole back buffer with no border: 800x600 gives 800, 600 and the
// rectangle 0, 0, 800, 600.
PicturePlace DeviceCore::PictureOnScreen() const {
    const int width = static_cast<int>(params_.backBufferWidth), height = static_cast<int>(params_.backBufferHeight);
    return {width, height, {0, 0, width, height}};
}

// Clears any mix of colour, depth and stencil. The checks go from the flags to the surfaces they
// need, so that depthSurface_ is known to exist before its format is read.
bool DeviceCore::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    Record("Clear", "flags=%u color=%08x z=%g stencil=%u", flags, color, z, stencil);
    if (!created_) {
        return Fail("Clear: no device");
    }
    // An unknown bit is refused, and so is a call that asks for nothing.
    if ((flags & ~(clear::Target | clear::ZBuffer | clear::Stencil)) != 0 || flags == 0) {
        return Fail("Clear: bad flags " + std::to_string(flags));
    }
    if ((flags & (clear::ZBuffer | clear::Stencil)) && !depthSurface_) {
        return Fail("Clear: no depth buffer to clear");
    }
    if ((flags & clear::Stencil) && depthSurface_->Format() != Format::D24S8) {
        return Fail("Clear: the depth buffer has no stencil");
    }
    // z is checked even when only the colour is cleared, so callers must pass a valid depth every
    // time.
    if (z < 0.0f || z > 1.0f) {
        return Fail("Clear: depth value out of 0..1");
    }
    if ((flags & clear::Target) && renderTarget_) {
        // The target keeps its latest clear colour, whether or not the backend call below
        // succeeds.
        renderTarget_->clearColor = color;
    }
    return BackendClear(flags, color, z, stencil);
}

bool DeviceCore::SetViewport(const Viewport& v) {
    Record("SetViewport", "%u %u %u %u %g %g", v.x, v.y, v.width, v.height, v.minZ, v.maxZ);
    if (!renderTarget_) {
        return Fail("SetViewport: no render target");
    }
    // x and y are compared first so that the subtractions cannot wrap, and the sum x + width,
    // which could, is never formed. On a target 640 wide, x = 600 leaves 40, so a width of 41 is
    // refused.
    if (v.width == 0 || v.height == 0 || v.x > renderTarget_->Width() || v.y > renderTarget_->Height() ||
        v.width > renderTarget_->Width() - v.x || v.height > renderTarget_->Height() - v.y) {
        return Fail("SetViewport: the viewport does not lie inside the render target");
    }
    // Written as a negated condition so that a NaN, for which every comparison is false, is
    // refused too. Equal minZ and maxZ are allowed.
    if (!(v.minZ >= 0.0f && v.maxZ <= 1.0f && v.minZ <= v.maxZ)) {
        return Fail("SetViewport: bad depth range");
    }
    viewport_ = v;
    dirty_ |= dirty::Viewport;
    return true;
}

// ---- transforms, material, lights --------------------------------------------------------------------------------

bool DeviceCore::SetTransform(TransformType type, const Matrix& matrix) {
    Record("SetTransform", "%u", static_cast<uint32_t>(type));
    // The unsigned cast turns a negative value into a large one, so one comparison covers both
    // ends.
    if (static_cast<uint32_t>(type) >= static_cast<uint32_t>(TransformType::Count)) {
        return Fail("SetTransform: unknown transform");
    }
    transforms_[static_cast<size_t>(type)] = matrix;
    dirty_ |= dirty::Transforms;
    return true;
}

Matrix DeviceCore::GetTransform(TransformType type) const {
    if (static_cast<uint32_t>(type) >= static_cast<uint32_t>(TransformType::Count)) {
        // An unknown type gives the identity and, unlike the setter, sets no error.
        return Matrix::Identity();
    }
    return transforms_[static_cast<size_t>(type)];
}

bool DeviceCore::MultiplyTransform(TransformType type, const Matrix& matrix) {
    Record("MultiplyTransform", "%u", static_cast<uint32_t>(type));
    if (static_cast<uint32_t>(type) >= static_cast<uint32_t>(TransformType::Count)) {
        return Fail("MultiplyTransform: unknown transform");
    }
    Matrix& m = transforms_[static_cast<size_t>(type)];
    // The new matrix is the left factor and the stored one the right. Matrix products depend on
    // order, so exchanging them would change the result.
    m = MatrixProduct(matrix, m);
    dirty_ |= dirty::Transforms;
    return true;
}

bool DeviceCore::SetMaterial(const Material& material) {
    Record("SetMaterial");
    material_ = material;
    dirty_ |= dirty::Material;
    return true;
}

// Stores a light but does not turn it on; LightEnable does that. Setting a light that is already
// enabled keeps it enabled with the new values.
bool DeviceCore::SetLight(uint32_t index, const Light& light) {
    Record("SetLight", "%u type=%u", index, static_cast<uint32_t>(light.type));
    if (index >= MaxLightSlots) {
        return Fail("SetLight: index " + std::to_string(index) + " too large");
    }
    uint32_t t = static_cast<uint32_t>(light.type);
    if (t < 1 || t > 3) {
        return Fail("SetLight: unknown light type");
    }
    // The negated test refuses NaN as well as negative ranges. Directional lights may carry any
    // range, since it is not checked for them.
    if (light.type != LightType::Directional && !(light.range >= 0.0f)) {
        return Fail("SetLight: negative range");
    }
    // The two lists grow together and must keep the same length. Setting light 5 on an empty list
    // makes six slots, of which 0 to 4 hold default lights that are off. MaxLightSlots bounds this
    // growth.
    if (index >= lights_.size()) {
        lights_.resize(index + 1);
        lightEnabled_.resize(index + 1, 0);
    }
    lights_[index] = light;
    dirty_ |= dirty::Lights;
    return true;
}

bool DeviceCore::GetLight(uint32_t index, Light& out) const {
    // Only the length of the list is tested, so a slot filled in by setting a higher light counts
    // as set and gives its default values.
    if (index >= lights_.size()) {
        return Fail("GetLight: light " + std::to_string(index) + " was never set");
    }
    out = lights_[index];
    return true;
}

// Turns a light on or off. lightEnabled_ answers quickly whether a light is on, while
// enabledLights_ lists the indices that are on, in the order they were enabled; each change has to
// reach both.
bool DeviceCore::LightEnable(uint32_t index, bool enable) {
    Record("LightEnable", "%u %d", index, enable ? 1 : 0);
    if (index >= MaxLightSlots) {
        return Fail("LightEnable: index " + std::to_string(index) + " too large");
    }
    if (index >= lights_.size()) {
        // Enabling a light that was never set gives the default white directional light along +z.
        lights_.resize(index + 1);
        lightEnabled_.resize(index + 1, 0);
        // Only the light asked for is made white; slots added below it keep the plain defaults of
        // Light.
        lights_[index].diffuse = ColorValue{1, 1, 1, 0};
    }
    bool was = lightEnabled_[index] != 0;
    // Repeating the current setting must stop here: enabling twice would list the light twice, and
    // disabling a light that is off would look for an entry that does not exist.
    if (enable == was) {
        return true;
    }
    if (enable) {
        // The limit is on lights enabled at once, not on slots in use. The caller has to disable
        // one before enabling another.
        if (enabledLights_.size() >= static_cast<size_t>(MaxLights)) {
            return Fail("LightEnable: " + std::to_string(MaxLights) + " lights are enabled already");
        }
        enabledLights_.push_back(index);
    } else {
        // The search succeeds because the flag was set, and a set flag means the index is listed.
        enabledLights_.erase(std::find(enabledLights_.begin(), enabledLights_.end(), index));
    }
    lightEnabled_[index] = enable ? 1 : 0;
    dirty_ |= dirty::Lights;
    return true;
}

bool DeviceCore::GetLightEnable(uint32_t index) const {
    // A light beyond the list counts as off.
    return index < lightEnabled_.size() && lightEnabled_[index];
}

// ---- states ------------------------------------------------------------------------------------------------------

bool DeviceCore::SetRenderState(RenderState state, uint32_t value) {
    if (static_cast<uint32_t>(state) >= static_cast<uint32_t>(RenderState::Count)) {
        // Recorded by number, since a state outside the range has no name.
        Record("SetRenderState", "%u %u", static_cast<uint32_t>(state), value);
        return Fail("SetRenderState: unknown state " + std::to_string(static_cast<uint32_t>(state)));
    }
    Record("SetRenderState", "%s %u", RenderStateName(state), value);
    renderStates_[Idx(state)] = value;
    dirty_ |= dirty::RenderStates;
    // The planes in use depend on this state, so a change to it makes the plane group out of date
    // as well.
    if (state == RenderState::ClipPlaneEnable) {
        dirty_ |= dirty::ClipPlanes;
    }
    return true;
}

uint32_t DeviceCore::GetRenderState(RenderState state) const {
    // An unknown state reads as 0 and cannot be told apart from a state that holds 0.
    return static_cast<uint32_t>(state) < static_cast<uint32_t>(RenderState::Count) ? renderStates_[Idx(state)] : 0;
}

// Checks the stage and the state but not the value, which is stored as given.
bool DeviceCore::SetStageState(uint32_t stage, StageState state, uint32_t value) {
    if (stage >= MaxStages || static_cast<uint32_t>(state) >= static_cast<uint32_t>(StageState::Count)) {
        Record("SetStageState", "%u %u %u", stage, static_cast<uint32_t>(state), value);
        return Fail("SetStageState: no stage " + std::to_string(stage) + " or unknown state");
    }
    Record("SetStageState", "%u %s %u", stage, StageStateName(state), value);
    stageStates_[stage][Idx(state)] = value;
    dirty_ |= dirty::StageStates;
    return true;
}

uint32_t DeviceCore::GetStageState(uint32_t stage, StageState state) const {
    if (stage >= MaxStages || static_cast<uint32_t>(state) >= static_cast<uint32_t>(StageState::Count)) {
        return 0;
    }
    return stageStates_[stage][Idx(state)];
}

bool DeviceCore::SetClipPlane(uint32_t index, const float plane[4]) {
    // The plane is read here before the index is checked, so it must point to four floats even
    // when the call is going to be refused.
    Record("SetClipPlane", "%u %g %g %g %g", index, plane[0], plane[1], plane[2], plane[3]);
    if (index >= static_cast<uint32_t>(MaxClipPlanes)) {
        return Fail("SetClipPlane: no plane " + std::to_string(index));
    }
    // The size is taken from the stored row; plane is only a pointer here, and its own sizeof
    // would not be that of four floats.
    std::memcpy(clipPlanes_[index], plane, sizeof clipPlanes_[index]);
    dirty_ |= dirty::ClipPlanes;
    return true;
}

bool DeviceCore::GetClipPlane(uint32_t index, float plane[4]) const {
    if (index >= static_cast<uint32_t>(MaxClipPlanes)) {
        return Fail("GetClipPlane: no plane " + std::to_string(index));
    }
    std::memcpy(plane, clipPlanes_[index], sizeof clipPlanes_[index]);
    return true;
}

// Binds a texture to a stage, or unbinds the stage when texture is null. The stage does not own
// the texture; Unregister clears the binding when the texture is destroyed.
bool DeviceCore::SetTexture(uint32_t stage, Texture* texture) {
    Record("SetTexture", "%u %p", stage, static_cast<void*>(texture));
    if (stage >= MaxStages) {
        return Fail("SetTexture: no stage " + std::to_string(stage));
    }
    auto* core = dynamic_cast<TextureCore*>(texture);
    // The cast gives null both for a null texture and for an object of another kind, so texture is
    // tested first to let a null one through.
    if (texture && (!core || core->Device() != this)) {
        return Fail("SetTexture: the texture belongs to another device");
    }
    if (core && core->Pool() == Pool::SystemMem) {
        return Fail("SetTexture: a system-memory texture cannot be drawn with");
    }
    textures_[stage] = core;
    dirty_ |= dirty::Textures;
    return true;
}

Texture* DeviceCore::GetTexture(uint32_t stage) const {
    return stage < MaxStages ? textures_[stage] : nullptr;
}

// ---- shaders -----------------------------------------------------------------------------------------------------

bool DeviceCore::SetVertexShader(uint32_t value) {
    Record("SetVertexShader", "%#x", value);
    // One number stands for two things. An odd value is a handle from CreateVertexShader, an even
    // one is a vertex format, and 0 selects neither.
    if (value & 1) {
        auto it = vertexShaders_.find(value);
        if (it == vertexShaders_.end()) {
            return Fail("SetVertexShader: unknown handle " + std::to_string(value));
        }
        // The pointer leads into an object the table holds by unique_ptr, so it stays valid while
        // other shaders are added and until this one is deleted.
        currentLayout_ = &it->second->layout;
    } else if (value == 0) {
        currentLayout_ = nullptr;
    } else {
        // Parsed into a local first, so a bad format leaves the current layout as it was.
        VertexLayout layout;
        std::string error;
        if (!VertexLayout::FromFvf(value, layout, error)) {
            return Fail("SetVertexShader: " + error);
        }
        // Copied into a member because currentLayout_ must point to something that outlives this
        // call.
        fvfLayout_ = layout;
        currentLayout_ = &fvfLayout_;
    }
    vertexShader_ = value;
    // The layout decides how the streams are read, so they need setting up again too.
    dirty_ |= dirty::Shaders | dirty::Streams;
    return true;
}

// Gives null for an unknown handle. The result is valid until that shader is deleted.
const VertexShaderInfo* DeviceCore::FindVertexShader(uint32_t handle) const {
    auto it = vertexShaders_.find(handle);
    return it == vertexShaders_.end() ? nullptr : it->second.get();
}

const PixelShaderInfo* DeviceCore::FindPixelShader(uint32_t handle) const {
    auto it = pixelShaders_.find(handle);
    return it == pixelShaders_.end() ? nullptr : it->second.get();
}

const VertexShaderInfo* DeviceCore::CurrentVertexShaderInfo() const {
    // The low bit tells a handle from a vertex format; for a format, or for 0, there is no shader
    // record.
    return (vertexShader_ & 1) ? FindVertexShader(vertexShader_) : nullptr;
}

// Makes a shader from a declaration and an optional program; with a null glsl only the layout is
// used. The handle is 0 unless the call succeeds, and the new shader is not selected.
bool DeviceCore::CreateVertexShader(const VertexDeclaration& declaration, const char* glsl, uint32_t& handle) {
    Record("CreateVertexShader", "elements=%zu program=%d", declaration.size(), glsl ? 1 : 0);
    handle = 0;
    auto info = std::make_unique<VertexShaderInfo>();
    std::string error;
    if (!VertexLayout::FromDeclaration(declaration, info->layout, error)) {
        return Fail("CreateVertexShader: " + error);
    }
    info->declaration = declaration;
    info->programmable = glsl != nullptr;
    if (glsl) {
        // Vertex programs are always available: without hardware support they run in software, as they did.
        info->glsl = glsl;
    } else if (info->layout.Has(reg::Position) && info->layout.inputs[reg::Position].type == DeclType::Float4) {
        // A four-float position without a program is taken as a pre-transformed screen position.
        info->layout.rhw = true;
    }
    // A program may work from any inputs, but without one the position has to come from the
    // declaration.
    if (!info->programmable && !info->layout.Has(reg::Position)) {
        return Fail("CreateVertexShader: a declaration without a program needs a position");
    }
    // The number is used up only after the backend accepts the shader, so a failed attempt leaves
    // it for the next.
    uint32_t h = nextVertexShader_;
    if (!BackendCreateVertexShader(h, *info)) {
        return false;
    }
    // Steps of two keep the low bit the same from handle to handle; SetVertexShader relies on that
    // bit to tell handles from vertex formats.
    nextVertexShader_ += 2;
    vertexShaders_[h] = std::move(info);
    handle = h;
    return true;
}

bool DeviceCore::DeleteVertexShader(uint32_t handle) {
    Record("DeleteVertexShader", "%#x", handle);
    auto it = vertexShaders_.find(handle);
    if (it == vertexShaders_.end()) {
        return Fail("DeleteVertexShader: unknown handle " + std::to_string(handle));
    }
    // Erasing the entry destroys the layout that currentLayout_ points to, so the current shader
    // is deselected first. Draws are then refused until another shader or format is set.
    if (vertexShader_ == handle) {
        vertexShader_ = 0;
        currentLayout_ = nullptr;
        dirty_ |= dirty::Shaders;
    }
    // The backend lets go of its side while the table entry still exists.
    BackendDeleteVertexShader(handle);
    vertexShaders_.erase(it);
    return true;
}

bool DeviceCore::SetVertexShaderConstant(uint32_t first, const float* data, uint32_t count) {
    Record("SetVertexShaderConstant", "%u %u", first, count);
    // first is compared before it is subtracted, so the difference cannot wrap. With first equal
    // to VertexConstantCount only a count of 0 passes.
    if (first > static_cast<uint32_t>(VertexConstantCount) || count > VertexConstantCount - first) {
        return Fail("SetVertexShaderConstant: registers " + std::to_string(first) + "+" + std::to_string(count) +
                    " exceed c" + std::to_string(VertexConstantCount - 1));
    }
    // With a count of 0, data is not touched and may be null.
    if (count > 0) {
        // A register is four floats, so three registers are 3 * 4 * 4 = 48 bytes, copied across
        // neighbouring rows in one go.
        std::memcpy(vsConst_[first], data, count * 4 * sizeof(float));
    }
    dirty_ |= dirty::VertexConstants;
    return true;
}

bool DeviceCore::GetVertexShaderConstant(uint32_t first, float* data, uint32_t count) const {
    if (first > static_cast<uint32_t>(VertexConstantCount) || count > VertexConstantCount - first) {
        return Fail("GetVertexShaderConstant: registers out of range");
    }
    if (count > 0) {
        std::memcpy(data, vsConst_[first], count * 4 * sizeof(float));
    }
    return true;
}

bool DeviceCore::CreatePixelShader(const char* glsl, uint32_t& handle) {
    Record("CreatePixelShader");
    handle = 0;
    // Unlike vertex programs, pixel programs depend on what the device offers.
    if (caps_.pixelShaderVersion == 0) {
        return Fail("CreatePixelShader: pixel programs are not supported");
    }
    if (!glsl) {
        return Fail("CreatePixelShader: no program");
    }
    auto info = std::make_unique<PixelShaderInfo>();
    info->glsl = glsl;
    uint32_t h = nextPixelShader_;
    if (!BackendCreatePixelShader(h, *info)) {
        return false;
    }
    // These handles simply count up; their low bit has no meaning, because SetPixelShader takes
    // nothing but handles and 0.
    ++nextPixelShader_;
    pixelShaders_[h] = std::move(info);
    handle = h;
    return true;
}

bool DeviceCore::SetPixelShader(uint32_t handle) {
    Record("SetPixelShader", "%u", handle);
    // 0 is accepted without a lookup and selects no program.
    if (handle != 0 && pixelShaders_.find(handle) == pixelShaders_.end()) {
        return Fail("SetPixelShader: unknown handle " + std::to_string(handle));
    }
    pixelShader_ = handle;
    dirty_ |= dirty::Shaders;
    return true;
}

bool DeviceCore::DeletePixelShader(uint32_t handle) {
    Record("DeletePixelShader", "%u", handle);
    auto it = pixelShaders_.find(handle);
    if (it == pixelShaders_.end()) {
        return Fail("DeletePixelShader: unknown handle " + std::to_string(handle));
    }
    // Deleting the current program falls back to none, so pixelShader_ does not name an entry that
    // is gone.
    if (pixelShader_ == handle) {
        pixelShader_ = 0;
        dirty_ |= dirty::Shaders;
    }
    BackendDeletePixelShader(handle);
    pixelShaders_.erase(it);
    return true;
}

bool DeviceCore::SetPixelShaderConstant(uint32_t first, const float* data, uint32_t count) {
    Record("SetPixelShaderConstant", "%u %u", first, count);
    if (first > static_cast<uint32_t>(PixelConstantCount) || count > PixelConstantCount - first) {
        return Fail("SetPixelShaderConstant: registers out of range");
    }
    if (count > 0) {
        // Four floats per register, as for the vertex constants.
        std::memcpy(psConst_[first], data, count * 4 * sizeof(float));
    }
    dirty_ |= dirty::PixelConstants;
    return true;
}

// ---- buffers and draws -------------------------------------------------------------------------------------------

bool DeviceCore::CreateVertexBuffer(uint32_t size, uint32_t usage, uint32_t fvf, Pool pool,
                                    std::unique_ptr<VertexBuffer>& out) {
    Record("CreateVertexBuffer", "size=%u usage=%#x fvf=%#x pool=%u", size, usage, fvf, static_cast<uint32_t>(pool));
    // Whatever out held is destroyed before the checks, so a refused call leaves it empty.
    out.reset();
    if (!created_) {
        return Fail("CreateVertexBuffer: no device");
    }
    // The limit is 256 * 1048576 = 268435456 bytes, and exactly that size is still allowed.
    if (size == 0 || size > (256u << 20)) {
        return Fail("CreateVertexBuffer: bad size " + std::to_string(size));
    }
    // An fvf of 0 makes a buffer with no stated format; any other value must describe a vertex
    // that has a size.
    if (fvf != 0 && FvfVertexSize(fvf) == 0) {
        return Fail("CreateVertexBuffer: bad vertex format " + std::to_string(fvf));
    }
    out = NewVertexBuffer(size, usage, fvf, pool);
    return out != nullptr;
}

bool DeviceCore::CreateIndexBuffer(uint32_t size, uint32_t usage, Format format, Pool pool,
                                   std::unique_ptr<IndexBuffer>& out) {
    Record("CreateIndexBuffer", "size=%u usage=%#x format=%s pool=%u", size, usage, FormatName(format),
           static_cast<uint32_t>(pool));
    out.reset();
    if (!created_) {
        return Fail("CreateIndexBuffer: no device");
    }
    // The format fixes the width of an index, which DrawIndexedPrimitive later uses to turn index
    // counts into bytes.
    if (format != Format::Index16 && format != Format::Index32) {
        return Fail("CreateIndexBuffer: bad index format");
    }
    if (size == 0 || size > (256u << 20)) {
        return Fail("CreateIndexBuffer: bad size " + std::to_string(size));
    }
    out = NewIndexBuffer(size, usage, format, pool);
    return out != nullptr;
}

// Binds a buffer and its vertex stride to a stream; a null buffer clears both. Size and stride are
// not compared here, because only a draw knows which vertices it will read.
bool DeviceCore::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t stride) {
    Record("SetStreamSource", "%u %p %u", stream, static_cast<void*>(buffer), stride);
    if (stream >= MaxStreams) {
        return Fail("SetStreamSource: no stream " + std::to_string(stream));
    }
    auto* core = dynamic_cast<VertexBufferCore*>(buffer);
    if (buffer && (!core || core->Device() != this)) {
        return Fail("SetStreamSource: the buffer belongs to another device");
    }
    // System-memory buffers are drawn from as well: software vertex processing keeps its buffers there.
    streams_[stream] = Stream{core, core ? stride : 0};
    dirty_ |= dirty::Streams;
    return true;
}

bool DeviceCore::SetIndices(IndexBuffer* buffer, uint32_t baseVertexIndex) {
    Record("SetIndices", "%p %u", static_cast<void*>(buffer), baseVertexIndex);
    auto* core = dynamic_cast<IndexBufferCore*>(buffer);
    if (buffer && (!core || core->Device() != this)) {
        return Fail("SetIndices: the buffer belongs to another device");
    }
    indices_ = core;
    // Kept with the binding: DrawIndexedPrimitive adds it to the index values when it checks the
    // vertices and also passes it to the backend.
    baseVertex_ = baseVertexIndex;
    dirty_ |= dirty::Streams;
    return true;
}

// The checks shared by the four draw methods, to be run before CheckStreams because they establish
// that currentLayout_ is not null. elements is set only on success, and 0 primitives succeed with
// 0 elements, on which the callers return true without drawing.
bool DeviceCore::CheckDraw(const char* op, PrimitiveType type, uint32_t primitiveCount, uint32_t& elements) {
    if (!created_) {
        return Fail(std::string(op) + ": no device");
    }
    if (!inScene_) {
        return Fail(std::string(op) + ": drawing outside BeginScene/EndScene");
    }
    if (!IsPrimitiveType(type)) {
        return Fail(std::string(op) + ": unknown primitive type");
    }
    if (!currentLayout_) {
        return Fail(std::string(op) + ": no vertex format or vertex shader is current");
    }
    // At the limit of 16777216 primitives a triangle list needs 50331648 elements, so the 32-bit
    // count cannot overflow.
    if (primitiveCount > (1u << 24)) {
        return Fail(std::string(op) + ": too many primitives");
    }
    elements = PrimitiveElementCount(type, primitiveCount);
    return true;
}

// Checks that the vertices to be drawn lie inside their buffers. It goes through the inputs of the
// layout, not the streams, so a stream the layout does not read may be empty or too short.
bool DeviceCore::CheckStreams(const char* op, uint32_t firstVertex, uint32_t vertexCount) {
    for (uint32_t r = 0; r < reg::Count; ++r) {
        const VertexLayout::Input& in = currentLayout_->inputs[r];
        if (!in.present) {
            continue;
        }
        const Stream& s = streams_[in.stream];
        if (!s.buffer) {
            return Fail(std::string(op) + ": stream " + std::to_string(in.stream) + " has no buffer");
        }
        // The last vertex needs bytes only up to the end of this input, not a full stride. From
        // vertex 2, three vertices with stride 20 and an 8-byte input at offset 12 end at 4 * 20 +
        // 12 + 8 = 100, so a 100-byte buffer is just enough.
        uint64_t end =
            (static_cast<uint64_t>(firstVertex) + vertexCount - 1) * s.stride + in.offset + DeclTypeSize(in.type);
        if (vertexCount > 0 && end > s.buffer->Size()) {
            return Fail(std::string(op) + ": vertices " + std::to_string(firstVertex) + "+" +
                        std::to_string(vertexCount) + " read past the end of stream " + std::to_string(in.stream));
        }
    }
    return true;
}

bool DeviceCore::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    Record("DrawPrimitive", "type=%u start=%u count=%u", static_cast<uint32_t>(type), startVertex, primitiveCount);
    uint32_t elements;
    if (!CheckDraw("DrawPrimitive", type, primitiveCount, elements)) {
        return false;
    }
    // Nothing to draw is a success, and the streams need not even be bound.
    if (elements == 0) {
        return true;
    }
    // Without indices, each element is one vertex read in turn from startVertex.
    if (!CheckStreams("DrawPrimitive", startVertex, elements)) {
        return false;
    }
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.elementCount = elements;
    call.startVertex = startVertex;
    return BackendDraw(call);
}

// Draws through the bound index buffer. minIndex and numVertices are handed on as given; the
// vertex check uses the range actually found in the indices.
bool DeviceCore::DrawIndexedPrimitive(PrimitiveType type, uint32_t minIndex, uint32_t numVertices, uint32_t startIndex,
                                      uint32_t primitiveCount) {
    Record("DrawIndexedPrimitive", "type=%u min=%u vertices=%u start=%u count=%u", static_cast<uint32_t>(type),
           minIndex, numVertices, startIndex, primitiveCount);
    uint32_t elements;
    if (!CheckDraw("DrawIndexedPrimitive", type, primitiveCount, elements)) {
        return false;
    }
    if (elements == 0) {
        return true;
    }
    if (!indices_) {
        return Fail("DrawIndexedPrimitive: no index buffer");
    }
    uint32_t indexSize = indices_->Format() == Format::Index32 ? 4 : 2;
    // startIndex counts indices, not bytes: three 16-bit indices from index 6 end at byte 18. This
    // must hold before IndexRange looks at the data.
    uint64_t indexEnd = (static_cast<uint64_t>(startIndex) + elements) * indexSize;
    if (indexEnd > indices_->Size()) {
        return Fail("DrawIndexedPrimitive: indices " + std::to_string(startIndex) + "+" + std::to_string(elements) +
                    " read past the end of the index buffer");
    }
    // The index values themselves are checked, so a bad index can never make the GPU read outside a buffer.
    uint32_t lo, hi;
    indices_->IndexRange(startIndex, elements, lo, hi);
    // The base is added to the index values: with base 100 and indices 10 to 13, the four vertices
    // from 110 are checked.
    if (!CheckStreams("DrawIndexedPrimitive", baseVertex_ + lo, hi - lo + 1)) {
        return false;
    }
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.elementCount = elements;
    call.indexed = true;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    call.startIndex = startIndex;
    call.baseVertex = baseVertex_;
    call.indexFormat = indices_->Format();
    return BackendDraw(call);
}

// Draws from the caller's memory instead of a buffer. The pointer goes to the backend without a
// copy being made here, so the vertices must stay valid during the call, and their number is not
// known and cannot be checked.
bool DeviceCore::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices, uint32_t stride) {
    Record("DrawPrimitiveUP", "type=%u count=%u stride=%u", static_cast<uint32_t>(type), primitiveCount, stride);
    uint32_t elements;
    if (!CheckDraw("DrawPrimitiveUP", type, primitiveCount, elements)) {
        return false;
    }
    // Stream 0 is unbound as soon as the common checks pass, even if nothing is drawn or a later
    // check fails. Call SetStreamSource again before the next draw from a buffer.
    streams_[0] = Stream{};
    dirty_ |= dirty::Streams;
    if (elements == 0) {
        return true;
    }
    if (!vertices || stride == 0) {
        return Fail("DrawPrimitiveUP: no vertices");
    }
    // The mask has one bit per stream, so 1 means stream 0 and no other; there is only one block
    // of memory to read from.
    if (currentLayout_->streamMask != 1) {
        return Fail("DrawPrimitiveUP: the vertex layout reads streams other than 0");
    }
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.elementCount = elements;
    call.fromMemory = true;
    call.vertices = vertices;
    call.stride = stride;
    return BackendDraw(call);
}

bool DeviceCore::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minIndex, uint32_t numVertices,
                                        uint32_t primitiveCount, const void* indices, Format indexFormat,
                                        const void* vertices, uint32_t stride) {
    Record("DrawIndexedPrimitiveUP", "type=%u min=%u vertices=%u count=%u stride=%u", static_cast<uint32_t>(type),
           minIndex, numVertices, primitiveCount, stride);
    uint32_t elements;
    if (!CheckDraw("DrawIndexedPrimitiveUP", type, primitiveCount, elements)) {
        return false;
    }
    // The index buffer is unbound as well as stream 0, so both have to be set again before
    // DrawIndexedPrimitive.
    streams_[0] = Stream{};
    indices_ = nullptr;
    dirty_ |= dirty::Streams;
    if (elements == 0) {
        return true;
    }
    if (!vertices || !indices || stride == 0) {
        return Fail("DrawIndexedPrimitiveUP: no vertices or indices");
    }
    // Has to come before the scan, which treats anything other than Index32 as 16-bit.
    if (indexFormat != Format::Index16 && indexFormat != Format::Index32) {
        return Fail("DrawIndexedPrimitiveUP: bad index format");
    }
    if (currentLayout_->streamMask != 1) {
        return Fail("DrawIndexedPrimitiveUP: the vertex layout reads streams other than 0");
    }
    uint32_t lo, hi;
    ScanIndexRange(indices, elements, indexFormat == Format::Index32, lo, hi);
    // Only the vertices the indices reach are read; the caller promised minIndex + numVertices covers them.
    if (lo < minIndex || hi >= static_cast<uint64_t>(minIndex) + numVertices) {
        return Fail("DrawIndexedPrimitiveUP: an index lies outside minIndex..minIndex+numVertices-1");
    }
    DrawCall call;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.elementCount = elements;
    call.indexed = true;
    call.fromMemory = true;
    call.minIndex = minIndex;
    call.numVertices = numVertices;
    call.vertices = vertices;
    call.stride = stride;
    call.indices = indices;
    call.indexFormat = indexFormat;
    return BackendDraw(call);
}

// ---- textures and targets ----------------------------------------------------------------------------------------

bool DeviceCore::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, std::unique_ptr<Texture>& out) {
    Record("CreateTexture", "%ux%u levels=%u usage=%#x format=%s pool=%u", width, height, levels, usage,
           FormatName(format), static_cast<uint32_t>(pool));
    out.reset();
    if (!created_) {
        return Fail("CreateTexture: no device");
    }
    FormatInfo info = GetFormatInfo(format);
    if (!info.color) {
        return Fail(std::string("CreateTexture: ") + FormatName(format) + " is not a texture format");
    }
    if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
        return Fail("CreateTexture: size " + std::to_string(width) + "x" + std::to_string(height) + " is not possible");
    }
    uint32_t full = FullMipCount(width, height);
    // 0 asks for the full chain, and a number beyond it is cut down without an error: an 8x8
    // texture has four levels, 8, 4, 2 and 1.
    if (levels == 0 || levels > full) {
        levels = full;
    }
    if (usage & usage::RenderTarget) {
        // Render targets are thereby among the resources that must be gone before ResetDevice.
        if (pool != Pool::Default) {
            return Fail("CreateTexture: render targets belong to the default pool");
        }
        if (!CheckRenderTargetFormat(format)) {
            return Fail(std::string("CreateTexture: ") + FormatName(format) + " cannot be rendered to");
        }
    }
    // 8x12 passes and 6x8 does not. 2x2 passes as part of a single block, but 2x8 is refused
    // because one side is longer than a block.
    if (info.compressed && ((width % 4) != 0 || (height % 4) != 0) && (width > 4 || height > 4)) {
        // Mirrors the compressed-texture rule: level 0 is whole blocks unless it is smaller than one block.
        return Fail("CreateTexture: compressed textures need a size in whole 4x4 blocks");
    }
    TextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.levels = levels;
    desc.usage = usage;
    desc.format = format;
    desc.pool = pool;
    std::unique_ptr<TextureCore> t = NewTexture(desc);
    // No message is added here when the texture cannot be made.
    if (!t) {
        return false;
    }
    out = std::move(t);
    return true;
}

// Makes a texture of six square faces under the same level rule as CreateTexture. Faces cannot be
// rendered to, so the pool is not restricted here.
bool DeviceCore::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                   std::unique_ptr<Texture>& out) {
    Record("CreateCubeTexture", "%u levels=%u usage=%#x format=%s pool=%u", edge, levels, usage, FormatName(format),
           static_cast<uint32_t>(pool));
    out.reset();
    if (!created_) {
        return Fail("CreateCubeTexture: no device");
    }
    if (!GetFormatInfo(format).color) {
        return Fail(std::string("CreateCubeTexture: ") + FormatName(format) + " is not a texture format");
    }
    if (usage & usage::RenderTarget) {
        return Fail("CreateCubeTexture: cube render targets are not supported");
    }
    if (edge == 0 || edge > caps_.maxTextureWidth) {
        return Fail("CreateCubeTexture: edge " + std::to_string(edge) + " is not possible");
    }
    // One side is enough to test, since the faces are square: 6 is refused, while 2, 4 and 8 pass.
    if (GetFormatInfo(format).compressed && (edge % 4) != 0 && edge > 4) {
        return Fail("CreateCubeTexture: compressed textures need a size in whole 4x4 blocks");
    }
    uint32_t full = FullMipCount(edge, edge);
    TextureDesc desc;
    desc.cube = true;
    desc.width = desc.height = edge;
    desc.levels = levels == 0 || levels > full ? full : levels;
    desc.usage = usage;
    desc.format = format;
    desc.pool = pool;
    std::unique_ptr<TextureCore> t = NewTexture(desc);
    if (!t) {
        return false;
    }
    out = std::move(t);
    return true;
}

bool DeviceCore::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           std::unique_ptr<Surface>& out) {
    Record("CreateDepthStencilSurface", "%ux%u %s", width, height, FormatName(format));
    out.reset();
    if (!created_) {
        return Fail("CreateDepthStencilSurface: no device");
    }
    if (format != Format::D16 && format != Format::D24S8) {
        return Fail(std::string("CreateDepthStencilSurface: ") + FormatName(format) + " is not a depth format");
    }
    // Depth surfaces share the size limits of textures.
    if (width == 0 || height == 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight) {
        return Fail("CreateDepthStencilSurface: bad size");
    }
    std::unique_ptr<DepthSurfaceCore> s = NewDepthSurface(width, height, format);
    if (!s) {
        return false;
    }
    out = std::move(s);
    return true;
}

// Chooses the surfaces to draw into. A colour surface is required, while a null depth draws
// without a depth buffer. All checks and the backend come before any stored state changes, so a
// refusal keeps the old targets.
bool DeviceCore::SetRenderTarget(Surface* color, Surface* depth) {
    Record("SetRenderTarget", "%p %p", static_cast<void*>(color), static_cast<void*>(depth));
    if (!created_) {
        return Fail("SetRenderTarget: no device");
    }
    auto* c = dynamic_cast<SurfaceCore*>(color);
    auto* d = dynamic_cast<SurfaceCore*>(depth);
    if (!c || c->IsDepth()) {
        return Fail("SetRenderTarget: the colour surface is not a render target");
    }
    // Two kinds of colour surface are accepted: a level of one of this device's textures, and the
    // device's own back buffer.
    if (c->GetKind() == SurfaceCore::Kind::TextureLevel) {
        TextureCore* owner = c->Owner();
        if (!owner || owner->Device() != this) {
            return Fail("SetRenderTarget: the surface belongs to another device");
        }
    } else if (c != backBuffer_.get()) {
        return Fail("SetRenderTarget: the colour surface belongs to another device");
    }
    if (depth) {
        if (!d || !d->IsDepth()) {
            return Fail("SetRenderTarget: the depth surface is not a depth buffer");
        }
        auto* ds = dynamic_cast<DepthSurfaceCore*>(d);
        // The automatic depth buffer is a plain SurfaceCore, so the cast gives null for it; it is
        // recognised by its address instead.
        if (d != autoDepth_.get() && (!ds || ds->Device() != this)) {
            return Fail("SetRenderTarget: the depth surface belongs to another device");
        }
        // A larger depth surface is fine, a smaller one is not, because each pixel drawn needs its
        // place in it.
        if (d->Width() < c->Width() || d->Height() < c->Height()) {
            return Fail("SetRenderTarget: the depth surface is smaller than the render target");
        }
    }
    // A texture must not be read and drawn into at once. Clear its stage with SetTexture before
    // making it the target; the back buffer has no owner and skips this.
    if (c->Owner()) {
        for (TextureCore* t : textures_) {
            if (t == c->Owner()) {
                return Fail("SetRenderTarget: the target's texture is bound to a stage");
            }
        }
    }
    if (!BackendSetRenderTarget(c, d)) {
        return false;
    }
    renderTarget_ = c;
    depthSurface_ = d;
    // The viewport goes back to the whole target, so a smaller one has to be set after this call,
    // not before.
    viewport_ = Viewport{0, 0, c->Width(), c->Height(), 0.0f, 1.0f};
    dirty_ |= dirty::RenderTarget | dirty::Viewport;
    return true;
}

// Copies a colour surface of this device into pixels. The outputs are emptied first, so on failure
// the caller has no pixels and a size of 0x0.
bool DeviceCore::ReadSurface(Surface* surface, std::vector<uint8_t>& pixels, uint32_t& width, uint32_t& height) {
    Record("ReadSurface", "%p", static_cast<void*>(surface));
    pixels.clear();
    width = height = 0;
    if (!created_) {
        return Fail("ReadSurface: no device");
    }
    auto* s = dynamic_cast<SurfaceCore*>(surface);
    if (!s || s->IsDepth()) {
        return Fail("ReadSurface: not a colour surface");
    }
    if (s != backBuffer_.get() && (!s->Owner() || s->Owner()->Device() != this)) {
        return Fail("ReadSurface: the surface belongs to another device");
    }
    if (inScene_) {
        return Fail("ReadSurface: called inside a scene");
    }
    // Four bytes a pixel whatever format the surface has, so 640x480 gives 1228800 bytes.
    pixels.assign(static_cast<size_t>(s->Width()) * s->Height() * 4, 0);
    if (!BackendReadSurface(s, pixels)) {
        pixels.clear();
        return false;
    }
    width = s->Width();
    height = s->Height();
    return true;
}

// ---- resource registry -------------------------------------------------------------------------------------------

void DeviceCore::Register(ResourceBase* resource) {
    // The registry holds plain pointers and owns nothing; each resource has to be taken out again
    // through Unregister before it goes away.
    resources_.insert(resource);
}

void DeviceCore::Unregister(ResourceBase* resource) {
    // A resource that is not listed, for example after OrphanResources cleared the registry, has
    // no bindings left to undo.
    if (resources_.erase(resource) == 0) {
        return;
    }
    // A destroyed resource is unbound everywhere, so no stale pointer reaches a draw.
    for (auto& t : textures_) {
        if (t == resource) {
            t = nullptr;
            dirty_ |= dirty::Textures;
        }
    }
    for (auto& s : streams_) {
        if (s.buffer == resource) {
            s = Stream{};
            dirty_ |= dirty::Streams;
        }
    }
    if (indices_ == resource) {
        indices_ = nullptr;
        dirty_ |= dirty::Streams;
    }
    // Only texture levels have an owner, so the back buffer can never match. The pointers are
    // converted to ResourceBase before they are compared.
    bool targetGone =
        renderTarget_ && renderTarget_->Owner() && static_cast<ResourceBase*>(renderTarget_->Owner()) == resource;
    bool depthGone = depthSurface_ && depthSurface_->GetKind() == SurfaceCore::Kind::DepthStencil &&
                     static_cast<ResourceBase*>(static_cast<DepthSurfaceCore*>(depthSurface_)) == resource;
    // The backend is told before it is given the replacement target below.
    BackendResourceGone(resource);
    if (targetGone || depthGone) {
        if (targetGone) {
            renderTarget_ = backBuffer_.get();
        }
        if (depthGone || targetGone) {
            // Losing the colour target also brings back the automatic depth buffer, since a depth
            // surface chosen for the old target might be smaller than the back buffer.
            depthSurface_ = autoDepth_.get();
        }
        // The back buffer may be null too, and then there is nothing to select.
        if (renderTarget_) {
            viewport_ = Viewport{0, 0, renderTarget_->Width(), renderTarget_->Height(), 0.0f, 1.0f};
            BackendSetRenderTarget(renderTarget_, depthSurface_);
        }
        dirty_ |= dirty::RenderTarget | dirty::Viewport;
    }
}

// Walks the whole registry and counts the resources of one pool; ResetDevice uses it to refuse
// while default-pool resources live.
size_t DeviceCore::LiveResourceCount(Pool pool) const {
    size_t n = 0;
    for (ResourceBase* r : resources_) {
        if (r->ResourcePool() == pool) {
            ++n;
        }
    }
    return n;
}

// ---- names -------------------------------------------------------------------------------------------------------

const char* FormatName(Format format) {
    // The names appear in error messages and in the call log.
    switch (format) {
    case Format::Unknown:
        return "Unknown";
    case Format::A8R8G8B8:
        return "A8R8G8B8";
    case Format::X8R8G8B8:
        return "X8R8G8B8";
    case Format::R5G6B5:
        return "R5G6B5";
    case Format::X1R5G5B5:
        return "X1R5G5B5";
    case Format::A1R5G5B5:
        return "A1R5G5B5";
    case Format::A4R4G4B4:
        return "A4R4G4B4";
    case Format::X4R4G4B4:
        return "X4R4G4B4";
    case Format::A8:
        return "A8";
    case Format::L8:
        return "L8";
    case Format::Dxt1:
        return "DXT1";
    case Format::Dxt3:
        return "DXT3";
    case Format::Dxt5:
        return "DXT5";
    case Format::D16:
        return "D16";
    case Format::D24S8:
        return "D24S8";
    case Format::Index16:
        return "Index16";
    case Format::Index32:
        return "Index32";
    }
    // For a number that is no enumerator, so that a message about a bad format can still be built.
    return "?";
}

const char* RenderStateName(RenderState state) {
    // The order must be that of the RenderState enumerators, because the value is the index. A new
    // state needs its name at the same place.
    static const char* const names[] = {
        "ZEnable",
        "FillMode",
        "ZWriteEnable",
        "AlphaTestEnable",
        "SrcBlend",
        "DestBlend",
        "BlendOp",
        "CullMode",
        "ZFunc",
        "AlphaRef",
        "AlphaFunc",
        "DitherEnable",
        "AlphaBlendEnable",
        "FogEnable",
        "SpecularEnable",
        "FogColor",
        "FogTableMode",
        "FogVertexMode",
        "FogStart",
        "FogEnd",
        "FogDensity",
        "RangeFogEnable",
        "ZBias",
        "StencilEnable",
        "StencilFail",
        "StencilZFail",
        "StencilPass",
        "StencilFunc",
        "StencilRef",
        "StencilMask",
        "StencilWriteMask",
        "TextureFactor",
        "Wrap0",
        "Wrap1",
        "Wrap2",
        "Wrap3",
        "Clipping",
        "Lighting",
        "Ambient",
        "ColorVertex",
        "LocalViewer",
        "NormalizeNormals",
        "DiffuseMaterialSource",
        "SpecularMaterialSource",
        "AmbientMaterialSource",
        "EmissiveMaterialSource",
        "ClipPlaneEnable",
        "SoftwareVertexProcessing",
        "PointSize",
        "PointSizeMin",
        "PointSizeMax",
        "PointSpriteEnable",
        "PointScaleEnable",
        "PointScaleA",
        "PointScaleB",
        "PointScaleC",
        "MultisampleAntialias",
        "ColorWriteEnable",
    };
    // This compares only the counts; two names in the wrong order would still compile.
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(RenderState::Count));
    size_t i = static_cast<size_t>(state);
    return i < static_cast<size_t>(RenderState::Count) ? names[i] : "?";
}

const char* StageStateName(StageState state) {
    // Read row by row, in the order of the StageState enumerators; the same rule holds as for the
    // render state names.
    static const char* const names[] = {
        "ColorOp",   "ColorArg0", "ColorArg1",     "ColorArg2",     "AlphaOp",
        "AlphaArg0", "AlphaArg1", "AlphaArg2",     "TexCoordIndex", "TextureTransformFlags",
        "AddressU",  "AddressV",  "AddressW",      "BorderColor",   "MagFilter",
        "MinFilter", "MipFilter", "MipMapLodBias", "MaxMipLevel",   "MaxAnisotropy",
    };
    static_assert(sizeof names / sizeof names[0] == static_cast<size_t>(StageState::Count));
    size_t i = static_cast<size_t>(state);
    // An out-of-range value gives "?" instead of reading past the table.
    return i < static_cast<size_t>(StageState::Count) ? names[i] : "?";
}

} // namespace platform::gfx
