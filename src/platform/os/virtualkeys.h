#pragma once
// Windows virtual-key codes: the numbers the engine's input code, console and key bindings compare key events
// with. The values are those of the Windows keyboard, so that key codes stored in configuration files and
// scripts keep their meaning; the real window backend maps SDL's keys onto them (keymap.h).
#include <cstdint>

namespace platform {

inline constexpr uint8_t VK_BACK = 0x08;
inline constexpr uint8_t VK_TAB = 0x09;
inline constexpr uint8_t VK_CLEAR = 0x0C;
inline constexpr uint8_t VK_RETURN = 0x0D;
inline constexpr uint8_t VK_SHIFT = 0x10;
inline constexpr uint8_t VK_CONTROL = 0x11;
inline constexpr uint8_t VK_MENU = 0x12; // Alt
inline constexpr uint8_t VK_PAUSE = 0x13;
inline constexpr uint8_t VK_CAPITAL = 0x14;
inline constexpr uint8_t VK_ESCAPE = 0x1B;
inline constexpr uint8_t VK_SPACE = 0x20;
inline constexpr uint8_t VK_PRIOR = 0x21; // Page Up
inline constexpr uint8_t VK_NEXT = 0x22;  // Page Down
inline constexpr uint8_t VK_END = 0x23;
inline constexpr uint8_t VK_HOME = 0x24;
inline constexpr uint8_t VK_LEFT = 0x25;
inline constexpr uint8_t VK_UP = 0x26;
inline constexpr uint8_t VK_RIGHT = 0x27;
inline constexpr uint8_t VK_DOWN = 0x28;
inline constexpr uint8_t VK_SNAPSHOT = 0x2C; // Print Screen
inline constexpr uint8_t VK_INSERT = 0x2D;
inline constexpr uint8_t VK_DELETE = 0x2E;
// Digits and letters use their ASCII codes: '0'..'9' = 0x30..0x39, 'A'..'Z' = 0x41..0x5A.
inline constexpr uint8_t VK_LWIN = 0x5B;
inline constexpr uint8_t VK_RWIN = 0x5C;
inline constexpr uint8_t VK_APPS = 0x5D;
inline constexpr uint8_t VK_NUMPAD0 = 0x60; // VK_NUMPAD0 + n for keypad digit n
inline constexpr uint8_t VK_MULTIPLY = 0x6A;
inline constexpr uint8_t VK_ADD = 0x6B;
inline constexpr uint8_t VK_SUBTRACT = 0x6D;
inline constexpr uint8_t VK_DECIMAL = 0x6E;
inline constexpr uint8_t VK_DIVIDE = 0x6F;
inline constexpr uint8_t VK_F1 = 0x70; // VK_F1 + n - 1 for Fn, up to F24
inline constexpr uint8_t VK_F4 = 0x73;
inline constexpr uint8_t VK_F10 = 0x79;
inline constexpr uint8_t VK_F24 = 0x87;
inline constexpr uint8_t VK_NUMLOCK = 0x90;
inline constexpr uint8_t VK_SCROLL = 0x91;
// Punctuation keys, named by their place on a US keyboard.
inline constexpr uint8_t VK_OEM_1 = 0xBA;      // ;:
inline constexpr uint8_t VK_OEM_PLUS = 0xBB;   // =+
inline constexpr uint8_t VK_OEM_COMMA = 0xBC;  // ,<
inline constexpr uint8_t VK_OEM_MINUS = 0xBD;  // -_
inline constexpr uint8_t VK_OEM_PERIOD = 0xBE; // .>
inline constexpr uint8_t VK_OEM_2 = 0xBF;      // /?
inline constexpr uint8_t VK_OEM_3 = 0xC0;      // `~
inline constexpr uint8_t VK_OEM_4 = 0xDB;      // [{
inline constexpr uint8_t VK_OEM_5 = 0xDC;      // \|
inline constexpr uint8_t VK_OEM_6 = 0xDD;      // ]}
inline constexpr uint8_t VK_OEM_7 = 0xDE;      // '"
inline constexpr uint8_t VK_OEM_102 = 0xE2;    // the extra key beside left Shift on ISO keyboards

} // namespace platform
