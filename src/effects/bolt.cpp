/*
 * Rebuilds the jagged polylines of electric arcs from time to time and draws them as camera-space
 * ribbons. Update drives Regenerate, which fills points with the strands one after another, all of
 * equal length; Visit puts the bolt on the frame's list, and Draw turns the stored points into
 * triangle strips through the shared buffer. A strand's index selects its entry in
 * componentColors, archHeights and halfWidths alike, so those three vectors must grow together.
 */
#include "effects/bolt.h"
#include "math/constants.h"

#include <algorithm>
#include <cmath>

#include "core/objmanager.h"
#include "core/random.h"
#include "effects/polystrip.h"
#include "effects/services.h"
#include "math/vector.h"
#include "render/framevisitcontext.h"
#include "render/renderdevice.h"
#include "render/services.h"
#include "world/services.h"
#include "world/viewer.h"

namespace world {

namespace gfx = platform::gfx;

namespace {

// Lighting and depth writes off, additive colour.
constexpr uint32_t BoltModeFlags = 0xC0000001u;
constexpr float InvRandMax = 1.0f / 32767.0f;

int32_t BoltCount() {
    return CBolt::Descriptor != nullptr ? CBolt::Descriptor->ClassInstances() : 0;
}

// The difference of two draws, each scaled into 0..amplitude.
float Jitter(float amplitude) {
    const float a = static_cast<float>(core::Rand()) * amplitude * InvRandMax;
    const float b = static_cast<float>(core::Rand()) * amplitude * InvRandMax;
    // The result lies between -amplitude and +amplitude and gathers around 0. With amplitude 5,
    // draws of 32767 and 0 give 5, and equal draws give 0.
    return a - b;
}

} // namespace

// ---- the shared buffer -----------------------------------------------------------------------------------------

BoltBuffer::BoltBuffer() {
    Get();
}

BoltBuffer::~BoltBuffer() {
    buffer_.Release();
}

render::CDynamicVB* BoltBuffer::Get() {
    // While the size is 0 each call tries again, so a bolt made before the device was ready can
    // still get its buffer at a later draw.
    if (buffer_.size == 0) {
        render::CRenderDevice* device = render::GetRenderDevice();
        if (device == nullptr || !device->IsReady() ||
            !buffer_.Create(device, VertexCount * sizeof(StripVertex), StripFvf, 0))
            return nullptr;
    }
    return buffer_.buffer ? &buffer_ : nullptr;
}

// ---- the bolt --------------------------------------------------------------------------------------------------

CBolt::CBolt() {
    // The factory runs before the count rises, so the first bolt sees 0.
    if (BoltCount() == 0 && boltBufferSlot.Get() == nullptr)
        new BoltBuffer;
}

CBolt::~CBolt() {
    // The count is taken to include the bolt being destroyed, so 1 means the last one. Deleting an
    // empty slot's null does nothing.
    if (BoltCount() <= 1)
        delete boltBufferSlot.Get();
}

bool CBolt::Init() {
    CObj::Init();
    return true;
}

bool CBolt::Visit(render::FrameVisitContext& context, bool visible) {
    CObj::Visit(context, visible);
    if (!IsActive() || !IsVisible())
        return visible;
    if (const auto* camera = dynamic_cast<const CViewer*>(context.viewer)) {
        const math::Vec3& c = camera->GetPosition();
        const math::Vec3& p = GetPosition();
        const math::Vec3 d{c.x - p.x, c.y - p.y, c.z - p.z};
        // Squared lengths are compared, so the reach is about 1.22 times the far distance: 1000
        // gives roughly 1225. It is measured to the bolt's own position, not its end. Written as a
        // negated "less than", the test also drops a bolt whose distance is NaN.
        if (!(math::Vec3Dot(d, d) < 1.5f * camera->farPlane * camera->farPlane))
            return visible;
    }
    context.bolts.push_back(this);
    return visible;
}

void CBolt::SetActive(bool on) {
    CObj::SetActive(on);
    // Uses the same condition as WantsVisit, read back after the base call; keep the two in step.
    PropagateVisitFlag(IsActive() && IsVisible());
}

void CBolt::SetVisible(bool on) {
    CObj::SetVisible(on);
    PropagateVisitFlag(IsActive() && IsVisible());
}

bool CBolt::Update(float dt) {
    if (!CObj::Update(dt))
        return false;
    // The result is ignored, so a bolt of zero length goes on updating. Without strands the timer
    // stands still.
    if (!componentColors.empty())
        Regenerate(dt);
    return true;
}

void CBolt::SetSplits(int32_t s) {
    // Any negative depth is the straight bolt of start and end alone.
    splits = std::clamp(s, -1, MaxSplits);
}

void CBolt::SetLinks(CObj* start, CObj* end) {
    if (start == nullptr || end == nullptr) {
        linkStart = linkEnd = 0;
        return;
    }
    linkStart = start->GetHandle();
    linkEnd = end->GetHandle();
}

bool CBolt::Regenerate(float dt) {
    // The timer is tested before dt is added, so the rebuild comes one call after the limit is
    // passed. With steps of 0.016 it reads 0.016, 0.032, 0.048, and the fourth call rebuilds, its
    // own dt not counted.
    if (regenTimer <= RegenInterval) {
        regenTimer += dt;
        return true;
    }
    regenTimer = 0;
    // The old points go before the length test below, which leaves a zero-length bolt with nothing
    // to draw.
    std::vector<math::Vec3>().swap(points);
    math::Vec3 a = GetPosition();
    math::Vec3 b = endPos;
    CObj* start = core::Resolve<CObj>(linkStart);
    CObj* end = core::Resolve<CObj>(linkEnd);
    if (start != nullptr && end != nullptr) {
        a = start->GetPosition();
        b = end->GetPosition();
    } else if (linkStart != 0 || linkEnd != 0) {
        // A linked object is gone: the bolt is unlinked.
        linkStart = linkEnd = 0;
    }
    const math::Vec3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const float len = math::Vec3Length(ab);
    if (len == 0)
        return false;
    invLength = 1.0f / len;
    // Only the deepest level stores points: 2^splits of them plus both ends. The default 4 gives
    // 16 + 2 = 18, 0 gives 3, and -1 gives 2.
    const size_t perStrand = splits >= 0 ? (size_t{1} << splits) + 2 : 2;
    points.reserve(perStrand * componentColors.size());
    for (size_t k = 0; k < componentColors.size(); ++k) {
        points.push_back(a);
        Subdivide(a, b, splits, k);
        points.push_back(b);
    }
    return true;
}

void CBolt::Subdivide(const math::Vec3& a, const math::Vec3& b, int32_t depth, size_t strand) {
    if (depth < 0)
        return;
    math::Vec3 m{a.x + (b.x - a.x) * 0.5f, a.y + (b.y - a.y) * 0.5f, a.z + (b.z - a.z) * 0.5f};
    const math::Vec3& own = GetPosition();
    const math::Vec3 fromOwn{m.x - own.x, m.y - own.y, m.z - own.z};
    // The arch follows half a sine wave over the bolt's length. For a bolt of length 100 starting
    // at its own position, the first midpoint is 50 away, so phi is pi/2 and the whole arch height
    // is added. Deeper levels add theirs on top of ends already raised. Needs invLength from
    // Regenerate.
    const float phi = math::Pi * math::Vec3Length(fromOwn) * invLength;
    m.x += Jitter(variation.x);
    m.z += Jitter(variation.z);
    m.y += std::sin(phi) * archHeights[strand];
    Subdivide(a, m, depth - 1, strand);
    Subdivide(m, b, depth - 1, strand);
    // At depth 0 both calls above return at once, so points are appended in order from a to b. The
    // vertical jitter touches stored points only and never feeds into further splitting.
    if (depth == 0) {
        m.y += Jitter(variation.y);
        points.push_back(m);
    }
}

bool CBolt::Draw(render::FrameVisitContext& context) {
    const auto* camera = dynamic_cast<const CViewer*>(context.viewer);
    return camera == nullptr || DrawWithView(camera->view);
}

bool CBolt::DrawWithView(const math::Mat4& view) {
    const size_t strands = componentColors.size();
    if (strands == 0 || points.empty())
        return true;
    const math::Vec3& own = GetPosition();
    if (endPos.x == own.x && endPos.y == own.y && endPos.z == own.z)
        return true;
    render::CRenderDevice* device = render::GetRenderDevice();
    BoltBuffer* shared = boltBufferSlot.Get();
    render::CDynamicVB* buffer = shared != nullptr ? shared->Get() : nullptr;
    if (device == nullptr || !device->IsReady() || buffer == nullptr)
        return true;
    device->Textures().SetTexture(texture, 0);
    device->States().SetCullMode(gfx::CullMode::None);
    device->States().SetRenderMode(BoltModeFlags, 0, -1);
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleStrip);

    const size_t total = points.size();
    const size_t perStrand = total / strands;
    const float inv = 1.0f / (static_cast<float>(total) / static_cast<float>(strands));
    math::Vec3 direction{endPos.x - own.x, endPos.y - own.y, endPos.z - own.z};
    math::Vec3Normalize(direction, direction);
    // A strand longer than the buffer is drawn in pieces that share one pair, so nothing is written beyond it.
    constexpr size_t MaxPairs = BoltBuffer::VertexCount / 2;
    for (size_t c = 0; c < strands && perStrand >= 2; ++c) {
        const math::Vec3 h{direction.x * halfWidths[c], direction.y * halfWidths[c], direction.z * halfWidths[c]};
        // The offset is the scaled direction with its components shifted round, added after the
        // view transform. Direction (0, 1, 0) with half width 2 gives (2, 0, 0), a ribbon 4 wide.
        const math::Vec3 o{h.y, h.z, h.x};
        const uint32_t colour = componentColors[c];
        const size_t first = c * perStrand;
        // With 10 splits a strand has 1026 points: the first piece takes 1024 pairs, start moves
        // to 1023, and the second takes the last 3. The loop condition guarantees at least two
        // pairs a piece.
        for (size_t start = 0; start + 1 < perStrand;) {
            const size_t pairs = std::min(perStrand - start, MaxPairs);
            const auto bytes = static_cast<uint32_t>(2 * pairs * sizeof(StripVertex));
            uint32_t offset = 0;
            auto* out = static_cast<StripVertex*>(buffer->Lock(bytes, offset));
            // Gives up the rest of this strand only; the next one tries its own lock.
            if (out == nullptr)
                break;
            for (size_t i = 0; i < pairs; ++i) {
                const size_t j = first + start + i;
                math::Vec3 v;
                math::Vec3MulMat4(v, view, points[j]);
                // j counts across all strands, so with 18 points each the first runs from 1/18 to
                // 1 and the second from 19/18 to 2.
                const float u = static_cast<float>(j + 1) * inv;
                out[2 * i] = StripVertex{v.x + o.x, v.y + o.y, v.z + o.z, colour, u, 1.0f};
                out[2 * i + 1] = StripVertex{v.x - o.x, v.y - o.y, v.z - o.z, colour, u, 0.0f};
            }
            buffer->Unlock();
            device->SetStreamSource(*buffer, sizeof(StripVertex), 0);
            device->Shaders().SetVertexShader(StripFvf);
            // The lock offset is in bytes, the draw wants a vertex index. A strip of 2 * pairs
            // vertices makes two fewer triangles: 18 pairs give 34.
            device->Draws().DrawPrimitive(offset / static_cast<uint32_t>(sizeof(StripVertex)),
                                          static_cast<uint32_t>(2 * pairs - 2));
            start += pairs - 1;
        }
    }
    // Sets these two states to fixed values, whatever they were before; the texture and render
    // mode stay as the bolt set them.
    device->Draws().SetPrimitiveType(gfx::PrimitiveType::TriangleList);
    device->States().SetCullMode(gfx::CullMode::CounterClockwise);
    return true;
}

} // namespace world
