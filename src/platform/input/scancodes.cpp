/*
 * Translates between scan codes and SDL scancodes, and from scan codes to US-layout characters,
 * from a single table. The first lookup expands that table into three arrays indexed directly by
 * code, and later lookups only read them. The lookup functions check their argument's range before
 * indexing, and 0 means "no such key" in both directions, so callers can test the result alone.
 */
#include "platform/input/scancodes.h"

#include <SDL_scancode.h>

#include <array>

namespace platform::input {
namespace {

// To add a key, add one row here; the lookup arrays follow from it. The rows stay in ascending
// scan-code order because KeyTable hands them out as they stand. Two rows may share a character,
// as both Enter keys do with '\r', since nothing looks a key up by its character. Two rows must
// not share a scan code or an SDL scancode: the later one would overwrite the earlier in the
// arrays. A scan code above 0xFF does not compile, because braces refuse the narrowing to uint8_t.
constexpr KeyMapping Table[] = {
    {0x01, SDL_SCANCODE_ESCAPE, 0x1B},
    {0x02, SDL_SCANCODE_1, '1'},
    {0x03, SDL_SCANCODE_2, '2'},
    {0x04, SDL_SCANCODE_3, '3'},
    {0x05, SDL_SCANCODE_4, '4'},
    {0x06, SDL_SCANCODE_5, '5'},
    {0x07, SDL_SCANCODE_6, '6'},
    {0x08, SDL_SCANCODE_7, '7'},
    {0x09, SDL_SCANCODE_8, '8'},
    {0x0A, SDL_SCANCODE_9, '9'},
    {0x0B, SDL_SCANCODE_0, '0'},
    {0x0C, SDL_SCANCODE_MINUS, '-'},
    {0x0D, SDL_SCANCODE_EQUALS, '='},
    {0x0E, SDL_SCANCODE_BACKSPACE, '\b'},
    {0x0F, SDL_SCANCODE_TAB, '\t'},
    {0x10, SDL_SCANCODE_Q, 'q'},
    {0x11, SDL_SCANCODE_W, 'w'},
    {0x12, SDL_SCANCODE_E, 'e'},
    {0x13, SDL_SCANCODE_R, 'r'},
    {0x14, SDL_SCANCODE_T, 't'},
    {0x15, SDL_SCANCODE_Y, 'y'},
    {0x16, SDL_SCANCODE_U, 'u'},
    {0x17, SDL_SCANCODE_I, 'i'},
    {0x18, SDL_SCANCODE_O, 'o'},
    {0x19, SDL_SCANCODE_P, 'p'},
    {0x1A, SDL_SCANCODE_LEFTBRACKET, '['},
    {0x1B, SDL_SCANCODE_RIGHTBRACKET, ']'},
    {0x1C, SDL_SCANCODE_RETURN, '\r'},
    {0x1D, SDL_SCANCODE_LCTRL, 0},
    {0x1E, SDL_SCANCODE_A, 'a'},
    {0x1F, SDL_SCANCODE_S, 's'},
    {0x20, SDL_SCANCODE_D, 'd'},
    {0x21, SDL_SCANCODE_F, 'f'},
    {0x22, SDL_SCANCODE_G, 'g'},
    {0x23, SDL_SCANCODE_H, 'h'},
    {0x24, SDL_SCANCODE_J, 'j'},
    {0x25, SDL_SCANCODE_K, 'k'},
    {0x26, SDL_SCANCODE_L, 'l'},
    {0x27, SDL_SCANCODE_SEMICOLON, ';'},
    {0x28, SDL_SCANCODE_APOSTROPHE, '\''},
    {0x29, SDL_SCANCODE_GRAVE, '`'},
    {0x2A, SDL_SCANCODE_LSHIFT, 0},
    {0x2B, SDL_SCANCODE_BACKSLASH, '\\'},
    {0x2C, SDL_SCANCODE_Z, 'z'},
    {0x2D, SDL_SCANCODE_X, 'x'},
    {0x2E, SDL_SCANCODE_C, 'c'},
    {0x2F, SDL_SCANCODE_V, 'v'},
    {0x30, SDL_SCANCODE_B, 'b'},
    {0x31, SDL_SCANCODE_N, 'n'},
    {0x32, SDL_SCANCODE_M, 'm'},
    {0x33, SDL_SCANCODE_COMMA, ','},
    {0x34, SDL_SCANCODE_PERIOD, '.'},
    {0x35, SDL_SCANCODE_SLASH, '/'},
    {0x36, SDL_SCANCODE_RSHIFT, 0},
    {0x37, SDL_SCANCODE_KP_MULTIPLY, '*'},
    {0x38, SDL_SCANCODE_LALT, 0},
    {0x39, SDL_SCANCODE_SPACE, ' '},
    {0x3A, SDL_SCANCODE_CAPSLOCK, 0},
    {0x3B, SDL_SCANCODE_F1, 0},
    {0x3C, SDL_SCANCODE_F2, 0},
    {0x3D, SDL_SCANCODE_F3, 0},
    {0x3E, SDL_SCANCODE_F4, 0},
    {0x3F, SDL_SCANCODE_F5, 0},
    {0x40, SDL_SCANCODE_F6, 0},
    {0x41, SDL_SCANCODE_F7, 0},
    {0x42, SDL_SCANCODE_F8, 0},
    {0x43, SDL_SCANCODE_F9, 0},
    {0x44, SDL_SCANCODE_F10, 0},
    {0x45, SDL_SCANCODE_NUMLOCKCLEAR, 0},
    {0x46, SDL_SCANCODE_SCROLLLOCK, 0},
    // The keypad's digit keys move the cursor as often as they type, so they type nothing here; its operators
    // type their character on every layout.
    {0x47, SDL_SCANCODE_KP_7, 0},
    {0x48, SDL_SCANCODE_KP_8, 0},
    {0x49, SDL_SCANCODE_KP_9, 0},
    {0x4A, SDL_SCANCODE_KP_MINUS, '-'},
    {0x4B, SDL_SCANCODE_KP_4, 0},
    {0x4C, SDL_SCANCODE_KP_5, 0},
    {0x4D, SDL_SCANCODE_KP_6, 0},
    {0x4E, SDL_SCANCODE_KP_PLUS, '+'},
    {0x4F, SDL_SCANCODE_KP_1, 0},
    {0x50, SDL_SCANCODE_KP_2, 0},
    {0x51, SDL_SCANCODE_KP_3, 0},
    {0x52, SDL_SCANCODE_KP_0, 0},
    {0x53, SDL_SCANCODE_KP_PERIOD, 0},
    {0x56, SDL_SCANCODE_NONUSBACKSLASH, '\\'},
    {0x57, SDL_SCANCODE_F11, 0},
    {0x58, SDL_SCANCODE_F12, 0},
    {0x64, SDL_SCANCODE_F13, 0},
    {0x65, SDL_SCANCODE_F14, 0},
    {0x66, SDL_SCANCODE_F15, 0},
    {0x70, SDL_SCANCODE_INTERNATIONAL2, 0}, // kana
    {0x73, SDL_SCANCODE_INTERNATIONAL1, 0}, // the key left of right Shift on Brazilian and Japanese keyboards
    {0x79, SDL_SCANCODE_INTERNATIONAL4, 0}, // convert
    {0x7B, SDL_SCANCODE_INTERNATIONAL5, 0}, // no convert
    {0x7D, SDL_SCANCODE_INTERNATIONAL3, 0}, // yen
    {0x8D, SDL_SCANCODE_KP_EQUALS, 0},
    {0x90, SDL_SCANCODE_AUDIOPREV, 0},
    {0x99, SDL_SCANCODE_AUDIONEXT, 0},
    {0x9C, SDL_SCANCODE_KP_ENTER, '\r'},
    {0x9D, SDL_SCANCODE_RCTRL, 0},
    {0xA0, SDL_SCANCODE_MUTE, 0},
    {0xA1, SDL_SCANCODE_CALCULATOR, 0},
    {0xA2, SDL_SCANCODE_AUDIOPLAY, 0},
    {0xA4, SDL_SCANCODE_AUDIOSTOP, 0},
    {0xAE, SDL_SCANCODE_VOLUMEDOWN, 0},
    {0xB0, SDL_SCANCODE_VOLUMEUP, 0},
    {0xB2, SDL_SCANCODE_AC_HOME, 0},
    {0xB3, SDL_SCANCODE_KP_COMMA, 0},
    {0xB5, SDL_SCANCODE_KP_DIVIDE, 0},
    {0xB7, SDL_SCANCODE_PRINTSCREEN, 0},
    {0xB8, SDL_SCANCODE_RALT, 0},
    {0xC5, SDL_SCANCODE_PAUSE, 0},
    {0xC7, SDL_SCANCODE_HOME, 0},
    {0xC8, SDL_SCANCODE_UP, 0},
    {0xC9, SDL_SCANCODE_PAGEUP, 0},
    {0xCB, SDL_SCANCODE_LEFT, 0},
    {0xCD, SDL_SCANCODE_RIGHT, 0},
    {0xCF, SDL_SCANCODE_END, 0},
    {0xD0, SDL_SCANCODE_DOWN, 0},
    {0xD1, SDL_SCANCODE_PAGEDOWN, 0},
    {0xD2, SDL_SCANCODE_INSERT, 0},
    {0xD3, SDL_SCANCODE_DELETE, 0},
    {0xDB, SDL_SCANCODE_LGUI, 0},
    {0xDC, SDL_SCANCODE_RGUI, 0},
    {0xDD, SDL_SCANCODE_APPLICATION, 0},
    {0xDE, SDL_SCANCODE_POWER, 0},
    {0xDF, SDL_SCANCODE_SLEEP, 0},
    {0xE5, SDL_SCANCODE_AC_SEARCH, 0},
    {0xE6, SDL_SCANCODE_AC_BOOKMARKS, 0},
    {0xE7, SDL_SCANCODE_AC_REFRESH, 0},
    {0xE8, SDL_SCANCODE_AC_STOP, 0},
    {0xE9, SDL_SCANCODE_AC_FORWARD, 0},
    {0xEA, SDL_SCANCODE_AC_BACK, 0},
    {0xEB, SDL_SCANCODE_COMPUTER, 0},
    {0xEC, SDL_SCANCODE_MAIL, 0},
    {0xED, SDL_SCANCODE_MEDIASELECT, 0},
};

// Both directions as lookup arrays, built once from the one table.
struct Lookup {
    // Indexed by scan code, with 256 places so that whatever a uint8_t holds is a valid index.
    // Codes without a row, such as 0x54, keep the 0 from the initializer, which is also
    // SDL_SCANCODE_UNKNOWN.
    std::array<int32_t, 256> toSdl{};
    std::array<char, 256> character{};
    // Indexed by SDL scancode; 0 is free to mean "unmapped" because no row uses scan code 0.
    std::array<uint8_t, SDL_NUM_SCANCODES> fromSdl{};
};

const Lookup& Tables() {
    // A function-local static is initialized once even when several threads make the first call
    // together, the others waiting for it. Nothing writes to the arrays afterwards, so readers
    // need no lock. It also works for a caller that runs during the start-up of other static
    // objects.
    static const Lookup lookup = [] {
        Lookup l;
        for (const KeyMapping& m : Table) {
            // The row for Q, {0x10, SDL_SCANCODE_Q, 'q'}, where SDL's value is 20, sets toSdl[16]
            // to 20, character[16] to 'q' and fromSdl[20] to 16.
            l.toSdl[m.scanCode] = m.sdlScancode;
            l.character[m.scanCode] = m.usCharacter;
            l.fromSdl[static_cast<size_t>(m.sdlScancode)] = m.scanCode;
        }
        return l;
    }();
    return lookup;
}

} // namespace

std::span<const KeyMapping> KeyTable() {
    // The span refers to the static array itself, so it copies nothing and stays valid for the
    // whole run.
    return Table;
}

int32_t SdlScancodeFromScanCode(int scanCode) {
    // The parameter is an int, so values no scan code can have do arrive here: 256 would read past
    // the array, and -1 would become a huge index in the cast below.
    if (scanCode < 1 || scanCode > 255)
        return 0;
    return Tables().toSdl[static_cast<size_t>(scanCode)];
}

uint8_t ScanCodeFromSdlScancode(int32_t sdlScancode) {
    // The upper bound is the size of fromSdl. Within it, right Control (228) gives 0x9D, while a
    // scancode without a row gives 0.
    if (sdlScancode <= 0 || sdlScancode >= SDL_NUM_SCANCODES)
        return 0;
    return Tables().fromSdl[static_cast<size_t>(sdlScancode)];
}

char32_t UsLayoutCharacter(int scanCode) {
    if (scanCode < 1 || scanCode > 255)
        return 0;
    // Plain char may be signed. Going through unsigned char keeps a character above 0x7F, should
    // the table gain one, from being sign-extended: 0xE9 would otherwise come out as 0xFFFFFFE9.
    return static_cast<unsigned char>(Tables().character[static_cast<size_t>(scanCode)]);
}

} // namespace platform::input
