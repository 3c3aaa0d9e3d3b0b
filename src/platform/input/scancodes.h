#pragma once
// The keyboard's scan codes as the game's key bindings store them: the codes of the PC keyboard's first scan-code
// set, an extended key (one sent after the 0xE0 prefix) with bit 7 set, so every key has one code from 1 to 255.
// One table maps them to SDL's scancodes (plain integers here, so the header needs no SDL header) and back, and
// gives the character each key types on a US layout. Any thread may call these.
#include <cstdint>
#include <span>

namespace platform::input {

// The scan codes the engine reads by name.
enum KeyScanCode : uint8_t {
    KeyEscape = 0x01,
    KeyTab = 0x0F,
    KeyReturn = 0x1C,
    KeyLeftControl = 0x1D,
    KeyA = 0x1E,
    KeyLeftAlt = 0x38,
    KeySpace = 0x39,
    KeyF10 = 0x44,
    KeyF11 = 0x57,
    KeyF12 = 0x58,
    KeyKeypadEnter = 0x9C,
    KeyUp = 0xC8,
    KeyLeft = 0xCB,
    KeyRight = 0xCD,
    KeyDown = 0xD0,
};

struct KeyMapping {
    uint8_t scanCode;
    int32_t sdlScancode;
    // What the key types on a US layout without modifiers (lower-case letters); 0 when it types nothing.
    char usCharacter;
};

// Every mapped key once, in scan-code order; every SDL scancode appears at most once.
std::span<const KeyMapping> KeyTable();

// 0 when the key has no SDL scancode (or the code is outside 1..255).
int32_t SdlScancodeFromScanCode(int scanCode);
// 0 for SDL scancodes that no scan code stands for.
uint8_t ScanCodeFromSdlScancode(int32_t sdlScancode);
// The table's US-layout character; 0 for unmapped codes.
char32_t UsLayoutCharacter(int scanCode);

} // namespace platform::input
