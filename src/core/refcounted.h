#pragma once
// CRefCounted: base of every polymorphic engine class, giving it a virtual destructor and a reference count. Only
// controller instances rely on the count, since several objects share one; CBase derives from it but ignores it.
#include <cstdint>

namespace core {

class CRefCounted {
public:
    virtual ~CRefCounted() = default;

    void AddRef() { ++refCount_; }
    int32_t RefCount() const { return refCount_; }

private:
    friend void ReleaseRef(CRefCounted* held);
    int32_t refCount_ = 0;
};

// Lowers the count of the held object; when it was 1 the object is destroyed. The caller's holder is not cleared.
inline void ReleaseRef(CRefCounted* held) {
    if (held == nullptr)
        return;
    if (held->refCount_-- == 1)
        delete held;
}

} // namespace core
