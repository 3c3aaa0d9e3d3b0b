#pragma once
// CBolt ("cbolt"): an electric arc that flickers, drawn either from the bolt to a fixed end point or from one
// scene object to another. It has one or more strands, each with its colour, arch height and half width. Whenever
// more than 35 ms of frame time have gathered, every strand is rebuilt as a polyline by recursive random midpoint
// displacement (the engine's one random generator); every frame each strand is drawn as a textured, additive
// ribbon in camera space from one dynamic vertex buffer shared by all bolts (BoltBuffer, made by the first bolt and
// released by the last, as the class's instance count tells).
//
// The links of a linked bolt are held by handle: a deleted object unlinks the bolt. Game thread only.
#include <cstdint>
#include <vector>

#include "core/commandprototype.h"
#include "effects/services.h"
#include "math/types.h"
#include "render/gpubuffers.h"
#include "world/obj.h"

namespace world {

// The ring of vertices every bolt draws from: 2048 strip vertices. It sits in world::boltBufferSlot while any
// bolt exists.
class BoltBuffer {
public:
    static constexpr uint32_t VertexCount = 2048;
    BoltBuffer();
    ~BoltBuffer();
    BoltBuffer(const BoltBuffer&) = delete;
    BoltBuffer& operator=(const BoltBuffer&) = delete;
    // The buffer, made on the current device when it was not yet; null without a ready device.
    render::CDynamicVB* Get();

private:
    render::CDynamicVB buffer_;

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<BoltBuffer> attached_{boltBufferSlot, this};
};

class CBolt : public CObj {
public:
    // Recursion depths beyond this are refused: each level doubles every strand's points.
    static constexpr int32_t MaxSplits = 10;
    static constexpr float RegenInterval = 0.035f;

    CBolt();
    ~CBolt() override;

    // The base init ("init" and the controllers); true whatever it returned.
    bool Init() override;
    // The base visit, then the bolt is listed when active, visible and within 1.5 times the square of the camera's
    // far distance; returns the visibility given.
    bool Visit(render::FrameVisitContext& context, bool visible) override;
    // The strands in camera space, with the identity world and view the bolt pass set; always true.
    bool Draw(render::FrameVisitContext& context) override;
    bool WantsVisit() const override { return IsActive() && IsVisible(); }
    bool WantsUpdate() const override { return IsActive(); }
    void SetActive(bool on) override;
    void SetVisible(bool on) override;
    // The base update, then the rebuild; false when inactive.
    bool Update(float dt) override;

    // Counts the frame time; once more than RegenInterval has gathered, rebuilds every strand. False for a bolt
    // of zero length (no points).
    bool Regenerate(float dt);
    void Subdivide(const math::Vec3& a, const math::Vec3& b, int32_t depth, size_t strand);
    // The splits limited to -1 (no midpoints: a straight two-point strand)..MaxSplits.
    void SetSplits(int32_t s);
    // Links both ends to scene objects; a null for either clears both links.
    void SetLinks(CObj* start, CObj* end);
    // Draws with that view matrix (the camera's); what Draw does with the frame's camera.
    bool DrawWithView(const math::Mat4& view);

    size_t StrandCount() const { return componentColors.size(); }

    static core::CommandTable Commands();
    static inline core::CClassDescriptor* Descriptor = nullptr;

    math::Vec3 endPos{0, 100, 100};
    math::Vec3 variation{1, 5, 1};
    std::vector<math::Vec3> points;
    float invLength = 0;
    std::vector<float> halfWidths;
    int32_t splits = 4;
    std::vector<float> archHeights;
    std::vector<uint32_t> componentColors;
    int32_t texture = 0;
    float regenTimer = 0;
    uint32_t linkStart = 0; // handles
    uint32_t linkEnd = 0;
};

} // namespace world
