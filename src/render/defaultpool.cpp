/*
 * Holds two lists of plain pointers and walks them around a graphics reset. Release frees the
 * storage while the objects keep their parameters, and Recreate reads those parameters back from
 * each object to build it again.
 */
#include "render/defaultpool.h"

#include <algorithm>

#include "render/gpubuffers.h"
#include "render/rendertarget.h"

namespace render {

CDefaultPool::CDefaultPool(RenderCore& core, CRenderDevice& device) : core_(core), device_(device) {}

void CDefaultPool::RegisterDynamicVB(CDynamicVB* buffer) {
    dynamicVBs_.push_back(buffer);
}

void CDefaultPool::UnregisterDynamicVB(CDynamicVB* buffer) {
    std::erase(dynamicVBs_, buffer);
}

void CDefaultPool::RegisterRenderTarget(CRenderTarget* target) {
    renderTargets_.push_back(target);
}

void CDefaultPool::UnregisterRenderTarget(CRenderTarget* target) {
    std::erase(renderTargets_, target);
}

// Both loops run over the live vectors, so the release calls must leave the registration alone: an
// unregister from inside would erase under the iterator.
void CDefaultPool::Release() {
    for (CDynamicVB* buffer : dynamicVBs_)
        buffer->ReleaseBuffer();
    for (CRenderTarget* target : renderTargets_)
        target->ReleaseResources();
}

// Stops at the first failure, so the objects after it are not created again by this call.
bool CDefaultPool::Recreate() {
    for (CDynamicVB* buffer : dynamicVBs_) {
        if (!buffer->Create(&device_, buffer->size, buffer->fvf, buffer->usage))
            return core_.Fail("CRenderDevice::RecreateDynamicResources() failed (CDynamicVB)!");
    }
    for (CRenderTarget* target : renderTargets_) {
        if (!target->Create(target->Width(), target->Height(), target->HasDepth(), target->Levels(),
                            target->IsSixteenBit()))
            return core_.Fail("CRenderDevice::RecreateDynamicResources() failed (CRenderTarget)!");
    }
    return true;
}

void CDefaultPool::BeginFrame() {
    for (CDynamicVB* buffer : dynamicVBs_)
        buffer->discardNext = true;
}

// Each object is told before the lists are cleared, since afterwards nothing here could reach it.
void CDefaultPool::DetachAll() {
    for (CDynamicVB* buffer : dynamicVBs_)
        buffer->DetachDevice();
    for (CRenderTarget* target : renderTargets_)
        target->DetachDevice();
    dynamicVBs_.clear();
    renderTargets_.clear();
}

} // namespace render
