#include "core/services.h"

namespace core {

std::recursive_mutex& ServiceLock() {
    // Made by the first slot attached (the pool allocator's, during static initialisation), so it outlives
    // every slot's last detach.
    static std::recursive_mutex lock;
    return lock;
}

} // namespace core
