#pragma once
// Translation of SDL's key events into what the engine's key queue carries: a Windows virtual-key code and the
// character the key types in Windows-1252. Keycodes, scancodes and modifier bits are SDL's numbers, passed as
// plain integers so that this header needs no SDL header. Used by the real window backend; any thread may call.
#include <cstdint>
#include <string_view>

namespace platform {

// The virtual-key code of a key (virtualkeys.h), 0 for keys that have none. Letters, digits and the US
// punctuation characters follow the keyboard layout, as Windows' codes do; every other key, and keys that a
// layout labels with other characters, map by their place on the keyboard. Keypad digits give the VK_NUMPADn
// codes while Num Lock is on and the cursor keys while it is off.
uint8_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode, uint16_t modifiers);

// The first character of UTF-8 text in Windows-1252; 0 when the text is empty, malformed, or its first
// character has no place in that code page.
uint8_t CharacterFromUtf8(std::string_view text);

// The character of keys for which SDL delivers no text but Windows' translation gives one: Enter, Backspace,
// Tab, Escape, and Ctrl with a letter (its control code). 0 for every other key.
uint8_t ControlCharacter(uint8_t virtualKey, uint16_t modifiers);

// Whether Windows would report the key press as a system key: Alt held without Ctrl, or F10.
bool IsSystemKey(uint8_t virtualKey, uint16_t modifiers);

} // namespace platform
