/*
 * Creates the one shared key queue on the first call.
 */
#include "app/keyqueue.h"

namespace app {

KeyEventQueue& KeyQueue() {
    static KeyEventQueue queue;
    return queue;
}

} // namespace app
