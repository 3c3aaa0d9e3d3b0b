#pragma once
// CTransformState: the world, view and projection transforms with their combined matrices, the camera-facing
// basis and the viewport. The device keeps its own copies, so the drawing code can read them back, and combines
// them lazily for the vertex programs (world x view, world x view x projection, computed when next asked for
// after a change). Every setter passes the transform on to the graphics device at once.
//
// The render device owns the one state (CRenderDevice::Transforms()); guards that put a transform or the
// viewport back at the end of a scope are in deviceguards.h. Game thread only.
#include "math/types.h"
#include "platform/gfx/gfxtypes.h"
#include "render/rendercore.h"

namespace render {

class CTransformState {
public:
    explicit CTransformState(RenderCore& core);
    CTransformState(const CTransformState&) = delete;
    CTransformState& operator=(const CTransformState&) = delete;

    void SetWorldTransform(const math::Mat4& matrix);
    // With updateBillboard the camera-facing basis follows the new view.
    void SetViewTransform(const math::Mat4& matrix, bool updateBillboard);
    void SetViewTransformNoBillboard(const math::Mat4& matrix);
    void SetProjectionTransform(const math::Mat4& matrix);
    // world = world x matrix (the world transform first, then the matrix).
    void MultiplyWorldTransform(const math::Mat4& matrix);
    const math::Mat4& GetWorldTransform() const { return world_; }
    const math::Mat4& GetViewTransform() const { return view_; }
    const math::Mat4& GetProjectionTransform() const { return projection_; }
    // Computes world x view and world x view x projection when a transform changed since.
    void UpdateCombinedMatrices();
    bool MatricesDirty() const { return matricesDirty_; }
    const math::Mat4& GetWorldView() {
        UpdateCombinedMatrices();
        return worldView_;
    }
    const math::Mat4& GetWorldViewProj() {
        UpdateCombinedMatrices();
        return worldViewProj_;
    }
    // The camera-facing basis: the inverse rotation of the view, kept by SetViewTransform.
    const math::Mat4& GetBillboardMatrix() const { return billboard_; }
    // The coordinate transform of a texture stage, sent only when it differs from the device's.
    void SetTextureTransform(const math::Mat4& matrix, int stage);

    void SetViewport(const platform::gfx::Viewport& viewport);
    // Reads the device's viewport back (a render target sets its own) and keeps it as the screen size.
    void GetViewport(platform::gfx::Viewport& out);
    // The screen size every part of the game draws for: the viewport last set or read.
    const platform::gfx::Viewport& Viewport() const { return viewport_; }

private:
    void SetTransform(platform::gfx::TransformType type, const math::Mat4& matrix);

    RenderCore& core_;
    math::Mat4 world_, view_, projection_;
    math::Mat4 worldView_, worldViewProj_;
    bool matricesDirty_ = true;
    math::Mat4 billboard_;
    platform::gfx::Viewport viewport_;
};

} // namespace render
