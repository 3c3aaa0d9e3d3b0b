#pragma once
// The files area's process-wide objects (core/services.h has the rule).
#include "core/services.h"

namespace files {

class CFileManager;

inline core::ServiceSlot<CFileManager> fileManagerSlot;

inline CFileManager* GetFileManager() {
    return fileManagerSlot.Get();
}

} // namespace files
