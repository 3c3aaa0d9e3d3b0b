#pragma once
// One key press as the window thread queues it for the game thread: what the console, the menus and the level
// read from the input manager's key queue.
#include <cstdint>

namespace app {

struct KeyEvent {
    uint8_t virtualKey = 0; // Windows virtual-key code (platform/os/virtualkeys.h)
    uint8_t character = 0;  // the Windows-1252 character the key types in the current layout, 0 when none
    uint8_t leftOfOne = 0;  // 1: the key left of 1 in the top row, by its place whatever the layout
    uint8_t force = 0;      // the console takes the key even while hidden; the window thread leaves it 0
};

static_assert(sizeof(KeyEvent) == 4);

} // namespace app
