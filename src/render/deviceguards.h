#pragma once
// Small scoped guards that put render-device state back at the end of a scope, so code that changes the view, the
// viewport or the render target for a while cannot forget to restore it on any path:
//   - ViewportGuard: the viewport current at construction is set again at destruction.
//   - ViewGuard: the view transform (with the billboard basis following it, as SetViewTransform(view, true), unless
//     asked not to).
//   - ProjectionGuard: the projection transform.
//   - ViewProjectionGuard: the view transform (as ViewGuard) and then the projection transform.
//   - RenderTargetScope: draws into a render target's level from construction to destruction (BeginScene and
//     EndScene of the target); Active() tells whether the target could be made current.
// A guard restores exactly once; Dismiss() gives up the restore where the caller has put things back itself.
// Game thread only, like the device.
#include <cstdint>

#include "math/types.h"
#include "platform/gfx/gfxtypes.h"
#include "render/renderdevice.h"
#include "render/rendertarget.h"

namespace render {

class ViewportGuard {
public:
    explicit ViewportGuard(CRenderDevice& device) : device_(&device) { device.Transforms().GetViewport(saved_); }
    ~ViewportGuard() {
        if (device_ != nullptr)
            device_->Transforms().SetViewport(saved_);
    }
    ViewportGuard(const ViewportGuard&) = delete;
    ViewportGuard& operator=(const ViewportGuard&) = delete;

    // The viewport that will be set again.
    const platform::gfx::Viewport& Saved() const { return saved_; }
    void Dismiss() { device_ = nullptr; }

private:
    CRenderDevice* device_;
    platform::gfx::Viewport saved_;
};

class ViewGuard {
public:
    // Without updateBillboard the view comes back as SetViewTransformNoBillboard sets it.
    explicit ViewGuard(CRenderDevice& device, bool updateBillboard = true)
        : device_(&device), view_(device.Transforms().GetViewTransform()), updateBillboard_(updateBillboard) {}
    ~ViewGuard() {
        if (device_ != nullptr)
            device_->Transforms().SetViewTransform(view_, updateBillboard_);
    }
    ViewGuard(const ViewGuard&) = delete;
    ViewGuard& operator=(const ViewGuard&) = delete;

    const math::Mat4& Saved() const { return view_; }
    void Dismiss() { device_ = nullptr; }

private:
    CRenderDevice* device_;
    math::Mat4 view_;
    bool updateBillboard_;
};

class ProjectionGuard {
public:
    explicit ProjectionGuard(CRenderDevice& device)
        : device_(&device), projection_(device.Transforms().GetProjectionTransform()) {}
    ~ProjectionGuard() {
        if (device_ != nullptr)
            device_->Transforms().SetProjectionTransform(projection_);
    }
    ProjectionGuard(const ProjectionGuard&) = delete;
    ProjectionGuard& operator=(const ProjectionGuard&) = delete;

    const math::Mat4& Saved() const { return projection_; }
    void Dismiss() { device_ = nullptr; }

private:
    CRenderDevice* device_;
    math::Mat4 projection_;
};

class ViewProjectionGuard {
public:
    explicit ViewProjectionGuard(CRenderDevice& device)
        : device_(&device), view_(device.Transforms().GetViewTransform()),
          projection_(device.Transforms().GetProjectionTransform()) {}
    ~ViewProjectionGuard() {
        if (device_ == nullptr)
            return;
        device_->Transforms().SetViewTransform(view_, true);
        device_->Transforms().SetProjectionTransform(projection_);
    }
    ViewProjectionGuard(const ViewProjectionGuard&) = delete;
    ViewProjectionGuard& operator=(const ViewProjectionGuard&) = delete;

    const math::Mat4& SavedView() const { return view_; }
    const math::Mat4& SavedProjection() const { return projection_; }
    void Dismiss() { device_ = nullptr; }

private:
    CRenderDevice* device_;
    math::Mat4 view_;
    math::Mat4 projection_;
};

class RenderTargetScope {
public:
    RenderTargetScope(CRenderTarget& target, uint32_t level) : target_(&target) {
        if (!target.BeginScene(level))
            target_ = nullptr;
    }
    ~RenderTargetScope() {
        if (target_ != nullptr)
            target_->EndScene();
    }
    RenderTargetScope(const RenderTargetScope&) = delete;
    RenderTargetScope& operator=(const RenderTargetScope&) = delete;

    bool Active() const { return target_ != nullptr; }

private:
    CRenderTarget* target_;
};

} // namespace render
