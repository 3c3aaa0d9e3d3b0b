#include "platform/os/keymap.h"

#include <SDL_keycode.h>
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include "platform/os/virtualkeys.h"

namespace {

using namespace platform;

TEST(VirtualKeyFromSdl, MapsKeysToTheWindowsCodes) {
    struct Case {
        SDL_Keycode keycode;
        SDL_Scancode scancode;
        uint16_t mod;
        uint8_t vk;
    } cases[] = {
        {SDLK_a, SDL_SCANCODE_A, KMOD_NONE, 'A'},
        {SDLK_a, SDL_SCANCODE_A, KMOD_SHIFT, 'A'},
        {SDLK_0, SDL_SCANCODE_0, KMOD_NONE, '0'},
        {SDLK_9, SDL_SCANCODE_9, KMOD_NONE, '9'},
        {SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT, VK_F4},
        {SDLK_F12, SDL_SCANCODE_F12, KMOD_NONE, 0x7B},
        {SDLK_F13, SDL_SCANCODE_F13, KMOD_NONE, 0x7C},
        {SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, KMOD_NONE, VK_ESCAPE},
        {SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_NONE, VK_RETURN},
        {SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_NONE, VK_RETURN},
        {SDLK_SPACE, SDL_SCANCODE_SPACE, KMOD_NONE, VK_SPACE},
        {SDLK_TAB, SDL_SCANCODE_TAB, KMOD_NONE, VK_TAB},
        {SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE, KMOD_NONE, VK_BACK},
        {SDLK_UP, SDL_SCANCODE_UP, KMOD_NONE, VK_UP},
        {SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_NONE, VK_LEFT},
        {SDLK_PAGEDOWN, SDL_SCANCODE_PAGEDOWN, KMOD_NONE, VK_NEXT},
        {SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT, VK_SHIFT},
        {SDLK_RCTRL, SDL_SCANCODE_RCTRL, KMOD_RCTRL, VK_CONTROL},
        {SDLK_RALT, SDL_SCANCODE_RALT, KMOD_RALT, VK_MENU},
        {SDLK_BACKQUOTE, SDL_SCANCODE_GRAVE, KMOD_NONE, VK_OEM_3}, // the console key
        {SDLK_MINUS, SDL_SCANCODE_MINUS, KMOD_NONE, VK_OEM_MINUS},
        // Keypad digits follow Num Lock.
        {SDLK_KP_5, SDL_SCANCODE_KP_5, KMOD_NUM, VK_NUMPAD0 + 5},
        {SDLK_KP_8, SDL_SCANCODE_KP_8, KMOD_NONE, VK_UP},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NUM, VK_DECIMAL},
        {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, KMOD_NONE, VK_DELETE},
        {SDLK_KP_PLUS, SDL_SCANCODE_KP_PLUS, KMOD_NONE, VK_ADD},
        // Letters follow the layout: the key where a US keyboard has Q types 'a' on a French one.
        {SDLK_a, SDL_SCANCODE_Q, KMOD_NONE, 'A'},
        // A key that the layout labels with a character outside the US set keeps its place: German 'ü'.
        {0xFC, SDL_SCANCODE_LEFTBRACKET, KMOD_NONE, VK_OEM_4},
        // The digit row of a French keyboard types '&' and friends but keeps the digit codes.
        {SDLK_AMPERSAND, SDL_SCANCODE_1, KMOD_NONE, '1'},
        {SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, KMOD_NONE, 0},
        {SDLK_MUTE, SDL_SCANCODE_MUTE, KMOD_NONE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VirtualKeyFromSdl(c.keycode, c.scancode, c.mod), c.vk) << "keycode " << c.keycode;
}

TEST(CharacterFromUtf8, GivesTheWindows1252Byte) {
    struct Case {
        const char* text;
        uint8_t character;
    } cases[] = {
        {"a", 'a'},
        {"A", 'A'},
        {"ab", 'a'},            // the first of several
        {"\xC3\xA9", 0xE9},     // é
        {"\xC3\x9F", 0xDF},     // ß
        {"\xE2\x82\xAC", 0x80}, // €, where Windows-1252 differs from Latin-1
        {"\xE2\x80\x9C", 0x93}, // “
        {"\xC5\xB8", 0x9F},     // Ÿ
        {"\xC2\x81", 0},        // a C1 control has no place
        {"\xE4\xB8\xAD", 0},    // 中
        {"\xF0\x9F\x98\x80", 0},
        {"", 0},
        {"\xC3", 0},         // cut short
        {"\xC1\xA1", 0},     // overlong 'a'
        {"\xED\xA0\x80", 0}, // a surrogate
        {"\xFF", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CharacterFromUtf8(c.text), c.character) << c.text;
}

TEST(ControlCharacter, GivesWhatWindowsTypesForKeysWithoutText) {
    EXPECT_EQ(ControlCharacter(VK_RETURN, KMOD_NONE), '\r');
    EXPECT_EQ(ControlCharacter(VK_BACK, KMOD_NONE), 0x08);
    EXPECT_EQ(ControlCharacter(VK_TAB, KMOD_NONE), '\t');
    EXPECT_EQ(ControlCharacter(VK_ESCAPE, KMOD_NONE), 0x1B);
    EXPECT_EQ(ControlCharacter('C', KMOD_LCTRL), 0x03);
    EXPECT_EQ(ControlCharacter('C', KMOD_LCTRL | KMOD_RALT), 0);
    EXPECT_EQ(ControlCharacter('C', KMOD_NONE), 0);
    EXPECT_EQ(ControlCharacter(VK_F4, KMOD_NONE), 0);
}

TEST(IsSystemKey, AltWithoutCtrlOrF10) {
    EXPECT_TRUE(IsSystemKey(VK_F4, KMOD_LALT));
    EXPECT_TRUE(IsSystemKey(VK_MENU, KMOD_LALT));
    EXPECT_TRUE(IsSystemKey(VK_F10, KMOD_NONE));
    EXPECT_FALSE(IsSystemKey(VK_F4, KMOD_LALT | KMOD_LCTRL));
    EXPECT_FALSE(IsSystemKey(VK_F4, KMOD_NONE));
    EXPECT_FALSE(IsSystemKey('A', KMOD_SHIFT));
}

} // namespace
