/*
 * Wraps vertex and index buffers whose Create, Lock and Unlock report failure by false or null.
 * The dynamic buffer is filled piece by piece as a ring and registers with the device's pool,
 * while the static ones use managed memory and do not register. Create comes first, and each
 * successful Lock needs its Unlock before drawing.
 */
#include "render/gpubuffers.h"

#include <limits>

#include "render/renderdevice.h"

namespace render {

namespace gfx = platform::gfx;

namespace {

// Checked before Create touches anything, so an unusable device leaves an existing buffer as it
// was.
bool DeviceUsable(CRenderDevice* device) {
    return device != nullptr && device->IsReady() && device->Gfx() != nullptr;
}

} // namespace

// ---- CDynamicVB ----------------------------------------------------------------------------------------------------

bool CDynamicVB::Create(CRenderDevice* device, uint32_t newSize, uint32_t newFvf, uint32_t newUsage) {
    if (!DeviceUsable(device))
        return false;
    // From here a failure leaves no buffer, but size and the registration stay, so Release still
    // unregisters.
    buffer.reset();
    // Vertices processed in software are read by the CPU: system memory then.
    const gfx::Pool pool = newUsage == gfx::usage::SoftwareProcessing ? gfx::Pool::SystemMem : gfx::Pool::Default;
    std::unique_ptr<gfx::VertexBuffer> made;
    if (!device->Gfx()->CreateVertexBuffer(newSize, newUsage | gfx::usage::WriteOnly | gfx::usage::Dynamic, newFvf,
                                           pool, made))
        return false;
    // A size of 0 stands for "not registered"; recreating a live buffer must not register it
    // twice.
    if (size == 0) {
        device->Pool().RegisterDynamicVB(this);
        device_ = device;
    }
    buffer = std::move(made);
    usage = newUsage;
    size = newSize;
    fvf = newFvf;
    discardNext = true;
    return true;
}

void* CDynamicVB::Lock(uint32_t bytes, uint32_t& offset) {
    offset = 0;
    uint32_t flags = gfx::lock::NoOverwrite | gfx::lock::NoSysLock;
    // A block ending exactly at the end counts as not fitting.
    if (discardNext || static_cast<uint64_t>(writeOffset) + bytes >= size) {
        discardNext = false;
        writeOffset = 0;
        flags = gfx::lock::Discard | gfx::lock::NoSysLock;
    }
    void* data = nullptr;
    if (buffer && !buffer->Lock(writeOffset, bytes, &data, flags))
        data = nullptr;
    offset = writeOffset;
    writeOffset += bytes;
    return data;
}

void* CDynamicVB::LockAll(uint32_t bytes) {
    void* data = nullptr;
    if (buffer && !buffer->Lock(0, bytes, &data, gfx::lock::Discard | gfx::lock::NoSysLock))
        data = nullptr;
    // writeOffset does not cover what is written here, so the next Lock has to start afresh.
    discardNext = true;
    return data;
}

bool CDynamicVB::Unlock() {
    return buffer && buffer->Unlock();
}

void CDynamicVB::Release() {
    if (size != 0 && device_ != nullptr)
        device_->Pool().UnregisterDynamicVB(this);
    buffer.reset();
    device_ = nullptr;
    // Unregistered: a later Create registers again.
    size = 0;
}

// Unlike Release, this does not call the pool, so the caller has to drop the registration itself.
void CDynamicVB::DetachDevice() {
    buffer.reset();
    device_ = nullptr;
    size = 0;
}

// ---- CStaticVB -----------------------------------------------------------------------------------------------------

bool CStaticVB::Create(CRenderDevice* device, uint32_t newSize, uint32_t newFvf, uint32_t usage) {
    if (!DeviceUsable(device))
        return false;
    buffer.reset();
    // Cleared first, so a failed creation reads as an empty buffer.
    size = 0;
    fvf = 0;
    if (!device->Gfx()->CreateVertexBuffer(newSize, usage | gfx::usage::WriteOnly, newFvf, gfx::Pool::Managed, buffer))
        return false;
    size = newSize;
    fvf = newFvf;
    return true;
}

void* CStaticVB::Lock(uint32_t bytes) {
    void* data = nullptr;
    if (buffer && !buffer->Lock(0, bytes, &data, gfx::lock::NoSysLock))
        data = nullptr;
    return data;
}

bool CStaticVB::Unlock() {
    return buffer && buffer->Unlock();
}

// ---- CStaticIB -----------------------------------------------------------------------------------------------------

bool CStaticIB::Create(CRenderDevice* device, uint32_t newCount, uint32_t usage) {
    if (!DeviceUsable(device))
        return false;
    buffer.reset();
    count = 0;
    // Indices take two bytes each; a larger count would wrap when doubled, 0x80000001 becoming 2
    // bytes.
    if (newCount > std::numeric_limits<uint32_t>::max() / 2)
        return false;
    if (!device->Gfx()->CreateIndexBuffer(newCount * 2, usage | gfx::usage::WriteOnly, gfx::Format::Index16,
                                          gfx::Pool::Managed, buffer))
        return false;
    count = newCount;
    return true;
}

uint16_t* CStaticIB::Lock(uint32_t indices) {
    void* data = nullptr;
    // The same limit guards the doubling here, and is tested before the buffer is locked.
    if (!buffer || indices > std::numeric_limits<uint32_t>::max() / 2 ||
        !buffer->Lock(0, indices * 2, &data, gfx::lock::NoSysLock))
        return nullptr;
    return static_cast<uint16_t*>(data);
}

bool CStaticIB::Unlock() {
    return buffer && buffer->Unlock();
}

} // namespace render
