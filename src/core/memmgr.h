#pragma once
// CMemMgr ("cmemmgr", at "/sys/memmgr"): the script face of the pool allocator.
#include "core/base.h"

namespace core {

class CMemMgr : public CBase {
public:
    CMemMgr() { HoldForEngine(); }
    static bool ClassInit(CClassDescriptor* descriptor, CObjManager* kernel);
    static CBase* ClassFactory(CClassDescriptor* descriptor);
    static CClassDescriptor* Descriptor;
};

} // namespace core
