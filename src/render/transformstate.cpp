/*
 * Stores each transform first, then hands it to the graphics device if that is live, and marks the
 * combined matrices as stale. UpdateCombinedMatrices rebuilds them from the stored copies, so the
 * results are right even without a device. The viewport works the other way round as well: it can
 * be read back from the device into the stored copy.
 */
#include "render/transformstate.h"

#include "math/transform.h"
#include "render/convert.h"

namespace render {

namespace gfx = platform::gfx;

CTransformState::CTransformState(RenderCore& core) : core_(core) {}

void CTransformState::SetTransform(gfx::TransformType type, const math::Mat4& matrix) {
    if (core_.Live())
        core_.gfx->SetTransform(type, ToGfx(matrix));
    matricesDirty_ = true;
}

void CTransformState::SetWorldTransform(const math::Mat4& matrix) {
    world_ = matrix;
    SetTransform(gfx::TransformType::World, matrix);
}

void CTransformState::SetViewTransformNoBillboard(const math::Mat4& matrix) {
    view_ = matrix;
    SetTransform(gfx::TransformType::View, matrix);
}

void CTransformState::SetViewTransform(const math::Mat4& matrix, bool updateBillboard) {
    if (updateBillboard) {
        math::Mat4 rotation = matrix;
        // Without its translation row the view is a pure rotation, whose transpose is its inverse;
        // scale in the view would break this.
        rotation.m[3][0] = rotation.m[3][1] = rotation.m[3][2] = 0.0f;
        math::MatrixTranspose(billboard_, rotation);
    }
    SetViewTransformNoBillboard(matrix);
}

void CTransformState::SetProjectionTransform(const math::Mat4& matrix) {
    projection_ = matrix;
    SetTransform(gfx::TransformType::Projection, matrix);
}

void CTransformState::MultiplyWorldTransform(const math::Mat4& matrix) {
    // The device gets the same product the device's copy holds, so fixed-function and programmable drawing agree.
    math::MatrixMultiply(world_, world_, matrix);
    SetTransform(gfx::TransformType::World, world_);
}

void CTransformState::UpdateCombinedMatrices() {
    if (!matricesDirty_)
        return;
    math::MatrixMultiply(worldView_, world_, view_);
    math::MatrixMultiply(worldViewProj_, worldView_, projection_);
    matricesDirty_ = false;
}

void CTransformState::SetTextureTransform(const math::Mat4& matrix, int stage) {
    if (!core_.Live() || stage < 0 || stage >= gfx::MaxStages)
        return;
    // Stages are reached by counting up from Texture0, so the range check above also keeps the
    // type within the texture transforms.
    auto type = static_cast<gfx::TransformType>(static_cast<uint32_t>(gfx::TransformType::Texture0) + stage);
    gfx::Matrix m = ToGfx(matrix);
    if (!(core_.gfx->GetTransform(type) == m))
        core_.gfx->SetTransform(type, m);
}

void CTransformState::SetViewport(const gfx::Viewport& viewport) {
    viewport_ = viewport;
    if (core_.Live())
        core_.gfx->SetViewport(viewport);
}

void CTransformState::GetViewport(gfx::Viewport& out) {
    // Without a live device the viewport last stored is the answer.
    if (core_.Live())
        viewport_ = core_.gfx->GetViewport();
    out = viewport_;
}

} // namespace render
