#pragma once
// CDefaultPool: the registry of the render device's default-pool resources, the dynamic vertex buffers and the
// render targets. Their storage does not survive a reset of the graphics device, so the device releases it before
// every reset (Release) and creates it again with the same parameters afterwards (Recreate): dynamic vertex
// buffers first, then render targets, each in the order of their registration. The objects register themselves
// at their first successful Create and leave at Release or destruction; the registry holds plain pointers to
// them, never ownership. When the device goes first, DetachAll makes every object forget it.
//
// The render device owns the one registry. Game thread only.
#include <cstddef>
#include <vector>

#include "render/rendercore.h"

namespace render {

class CDynamicVB;
class CRenderDevice;
class CRenderTarget;

class CDefaultPool {
public:
    // The device the buffers are made on again.
    CDefaultPool(RenderCore& core, CRenderDevice& device);
    CDefaultPool(const CDefaultPool&) = delete;
    CDefaultPool& operator=(const CDefaultPool&) = delete;

    void RegisterDynamicVB(CDynamicVB* buffer);
    void UnregisterDynamicVB(CDynamicVB* buffer);
    void RegisterRenderTarget(CRenderTarget* target);
    void UnregisterRenderTarget(CRenderTarget* target);
    size_t GetDynamicVBCount() const { return dynamicVBs_.size(); }
    size_t GetRenderTargetCount() const { return renderTargets_.size(); }

    // Frees the storage of every registered object; they keep their parameters and registration.
    void Release();
    // Makes every registered object again; false at the first that fails, with the message in the error text.
    bool Recreate();
    // A new frame: the first append to each dynamic buffer starts its ring again.
    void BeginFrame();
    // The device is going away: every object forgets it, and the registry empties.
    void DetachAll();

private:
    RenderCore& core_;
    CRenderDevice& device_;
    // In order of their first Create.
    std::vector<CDynamicVB*> dynamicVBs_;
    std::vector<CRenderTarget*> renderTargets_;
};

} // namespace render
