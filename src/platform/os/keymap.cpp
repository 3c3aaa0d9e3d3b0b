/*
 * Turns SDL's numbers for a key, and the UTF-8 text it typed, into one-byte Windows codes. A key
 * goes through up to three lookups, keypad, layout character and position, and the first nonzero
 * result wins. Text takes a separate path: its first code point is decoded, then matched to a
 * Windows-1252 byte. ControlCharacter and IsSystemKey work on the virtual-key code, so the key has
 * to be translated before they are asked.
 */
#include "platform/os/keymap.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include "platform/os/virtualkeys.h"

namespace platform {
namespace {

// Matches the character the layout puts on the key; 0 sends the caller on to FromPosition. SDL's
// letter keycodes are lowercase while Windows' codes are the uppercase ASCII values, so 'q' (113)
// becomes 113 - 97 + 65 = 81, 'Q'.
uint8_t FromLayoutCharacter(int32_t keycode) {
    if (keycode >= 'a' && keycode <= 'z')
        return static_cast<uint8_t>(keycode - 'a' + 'A');
    if (keycode >= '0' && keycode <= '9')
        return static_cast<uint8_t>(keycode);
    switch (keycode) {
    case ';':
        return VK_OEM_1;
    case '=':
        return VK_OEM_PLUS;
    case ',':
        return VK_OEM_COMMA;
    case '-':
        return VK_OEM_MINUS;
    case '.':
        return VK_OEM_PERIOD;
    case '/':
        return VK_OEM_2;
    case '`':
        return VK_OEM_3;
    case '[':
        return VK_OEM_4;
    case '\\':
        return VK_OEM_5;
    case ']':
        return VK_OEM_6;
    case '\'':
        return VK_OEM_7;
    default:
        return 0;
    }
}

// The digits and the period need Num Lock to choose between two meanings; the operators and Enter
// ignore it. The VK_NUMPAD codes are consecutive, so digit n is VK_NUMPAD0 + n. A scancode outside
// the keypad gives 0.
uint8_t FromKeypad(int32_t scancode, bool numLock) {
    switch (scancode) {
    case SDL_SCANCODE_KP_0:
        return numLock ? VK_NUMPAD0 : VK_INSERT;
    case SDL_SCANCODE_KP_1:
        return numLock ? VK_NUMPAD0 + 1 : VK_END;
    case SDL_SCANCODE_KP_2:
        return numLock ? VK_NUMPAD0 + 2 : VK_DOWN;
    case SDL_SCANCODE_KP_3:
        return numLock ? VK_NUMPAD0 + 3 : VK_NEXT;
    case SDL_SCANCODE_KP_4:
        return numLock ? VK_NUMPAD0 + 4 : VK_LEFT;
    case SDL_SCANCODE_KP_5:
        return numLock ? VK_NUMPAD0 + 5 : VK_CLEAR;
    case SDL_SCANCODE_KP_6:
        return numLock ? VK_NUMPAD0 + 6 : VK_RIGHT;
    case SDL_SCANCODE_KP_7:
        return numLock ? VK_NUMPAD0 + 7 : VK_HOME;
    case SDL_SCANCODE_KP_8:
        return numLock ? VK_NUMPAD0 + 8 : VK_UP;
    case SDL_SCANCODE_KP_9:
        return numLock ? VK_NUMPAD0 + 9 : VK_PRIOR;
    case SDL_SCANCODE_KP_PERIOD:
        return numLock ? VK_DECIMAL : VK_DELETE;
    case SDL_SCANCODE_KP_DIVIDE:
        return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS:
        return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS:
        return VK_ADD;
    case SDL_SCANCODE_KP_ENTER:
        return VK_RETURN;
    default:
        return 0;
    }
}

// The last lookup, which assumes US key positions. A key labelled 'ö' where the US layout has the
// semicolon matches no layout character and gets VK_OEM_1 here.
uint8_t FromPosition(int32_t scancode) {
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z)
        return static_cast<uint8_t>('A' + (scancode - SDL_SCANCODE_A));
    // SDL orders the digit scancodes 1 to 9 and then 0, so 0 has its own case below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9)
        return static_cast<uint8_t>('1' + (scancode - SDL_SCANCODE_1));
    if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12)
        return static_cast<uint8_t>(VK_F1 + (scancode - SDL_SCANCODE_F1));
    // F13 to F24 are a second scancode run, apart from F1 to F12, while the Windows codes continue
    // without a gap: F15 gives VK_F1 + 12 + 2.
    if (scancode >= SDL_SCANCODE_F13 && scancode <= SDL_SCANCODE_F24)
        return static_cast<uint8_t>(VK_F1 + 12 + (scancode - SDL_SCANCODE_F13));
    switch (scancode) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
        return VK_RETURN;
    case SDL_SCANCODE_ESCAPE:
        return VK_ESCAPE;
    case SDL_SCANCODE_BACKSPACE:
        return VK_BACK;
    case SDL_SCANCODE_TAB:
        return VK_TAB;
    case SDL_SCANCODE_SPACE:
        return VK_SPACE;
    case SDL_SCANCODE_MINUS:
        return VK_OEM_MINUS;
    case SDL_SCANCODE_EQUALS:
        return VK_OEM_PLUS;
    case SDL_SCANCODE_LEFTBRACKET:
        return VK_OEM_4;
    case SDL_SCANCODE_RIGHTBRACKET:
        return VK_OEM_6;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH:
        return VK_OEM_5;
    case SDL_SCANCODE_SEMICOLON:
        return VK_OEM_1;
    case SDL_SCANCODE_APOSTROPHE:
        return VK_OEM_7;
    case SDL_SCANCODE_GRAVE:
        return VK_OEM_3;
    case SDL_SCANCODE_COMMA:
        return VK_OEM_COMMA;
    case SDL_SCANCODE_PERIOD:
        return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH:
        return VK_OEM_2;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return VK_OEM_102;
    case SDL_SCANCODE_CAPSLOCK:
        return VK_CAPITAL;
    case SDL_SCANCODE_PRINTSCREEN:
        return VK_SNAPSHOT;
    case SDL_SCANCODE_SCROLLLOCK:
        return VK_SCROLL;
    case SDL_SCANCODE_PAUSE:
        return VK_PAUSE;
    case SDL_SCANCODE_INSERT:
        return VK_INSERT;
    case SDL_SCANCODE_HOME:
        return VK_HOME;
    case SDL_SCANCODE_PAGEUP:
        return VK_PRIOR;
    case SDL_SCANCODE_DELETE:
        return VK_DELETE;
    case SDL_SCANCODE_END:
        return VK_END;
    case SDL_SCANCODE_PAGEDOWN:
        return VK_NEXT;
    case SDL_SCANCODE_RIGHT:
        return VK_RIGHT;
    case SDL_SCANCODE_LEFT:
        return VK_LEFT;
    case SDL_SCANCODE_DOWN:
        return VK_DOWN;
    case SDL_SCANCODE_UP:
        return VK_UP;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return VK_NUMLOCK;
    case SDL_SCANCODE_APPLICATION:
        return VK_APPS;
    case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL:
        return VK_CONTROL;
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT:
        return VK_SHIFT;
    case SDL_SCANCODE_LALT:
    case SDL_SCANCODE_RALT:
        return VK_MENU;
    case SDL_SCANCODE_LGUI:
        return VK_LWIN;
    case SDL_SCANCODE_RGUI:
        return VK_RWIN;
    default:
        return 0;
    }
}

// Windows-1252 puts these characters where Latin-1 has its C1 controls (0x80..0x9F); the five unused places
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) hold 0.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes the first code point; -1 for malformed, overlong or surrogate sequences.
int32_t FirstCodePoint(std::string_view text) {
    if (text.empty())
        return -1;
    // The cast matters where char is signed: a lead byte such as 0xE2 would be negative and pass
    // the ASCII test below.
    auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    uint8_t lead = byte(0);
    if (lead < 0x80)
        return lead;
    size_t length;
    int32_t cp;
    // The smallest code point that needs this sequence length; anything lower is overlong. The
    // bytes C0 80 decode to 0, below 0x80, and are refused.
    int32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    // Keeps the loop below from reading past the end of a truncated sequence.
    if (text.size() < length)
        return -1;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return -1;
        // Each continuation byte adds six bits: E2 82 AC starts as 2, becomes 0x82 and ends as
        // 0x20AC, the euro sign.
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return -1;
    return cp;
}

} // namespace

uint8_t VirtualKeyFromSdl(int32_t keycode, int32_t scancode, uint16_t modifiers) {
    if (uint8_t keypad = FromKeypad(scancode, (modifiers & KMOD_NUM) != 0))
        return keypad;
    // Asked before the position so that letters follow the layout: on a French keyboard the key at
    // the US Q position has keycode 'a' and gives 'A', where FromPosition would say 'Q'.
    if (uint8_t layout = FromLayoutCharacter(keycode))
        return layout;
    return FromPosition(scancode);
}

uint8_t CharacterFromUtf8(std::string_view text) {
    int32_t cp = FirstCodePoint(text);
    if (cp < 0)
        return 0;
    // ASCII and 0xA0..0xFF have the same numbers in both sets. Code points 0x80..0x9F are C1
    // controls: they match nothing in the table and end as 0.
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<uint8_t>(cp);
    // The place in the table gives the byte: 0x2122 stands at index 25, so the trade mark sign
    // becomes 0x80 + 25 = 0x99.
    for (int i = 0; i < 32; ++i) {
        if (kCp1252High[i] != 0 && kCp1252High[i] == cp)
            return static_cast<uint8_t>(0x80 + i);
    }
    return 0;
}

uint8_t ControlCharacter(uint8_t virtualKey, uint16_t modifiers) {
    switch (virtualKey) {
    case VK_RETURN:
        return '\r';
    case VK_BACK:
        return 0x08;
    case VK_TAB:
        return '\t';
    case VK_ESCAPE:
        return 0x1B;
    default:
        break;
    }
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool alt = (modifiers & KMOD_ALT) != 0;
    // Ctrl+C gives 'C' - 'A' + 1 = 3. With Alt also held the result is 0, since Windows treats
    // Ctrl+Alt as AltGr, which types ordinary characters.
    if (ctrl && !alt && virtualKey >= 'A' && virtualKey <= 'Z')
        return static_cast<uint8_t>(virtualKey - 'A' + 1);
    return 0;
}

bool IsSystemKey(uint8_t virtualKey, uint16_t modifiers) {
    bool ctrl = (modifiers & KMOD_CTRL) != 0;
    bool alt = (modifiers & KMOD_ALT) != 0;
    // Ctrl cancels both cases: Alt+F10 is a system key, Ctrl+F10 is not.
    return (alt && !ctrl) || (virtualKey == VK_F10 && !ctrl);
}

} // namespace platform
