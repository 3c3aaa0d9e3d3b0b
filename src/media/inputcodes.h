#pragma once
// The code of anything that can be bound to an action (an input code, as the CFG_IPT_* settings hold them), and
// the bits of the input manager's masks.
//
//   0            nothing; never pressed, axis value 0
//   1..255       a keyboard key by scan code (platform/input/scancodes.h)
//   256..1279    the rest of the key range; always released
//   1280..1295   current-device buttons 0..15 (mouse buttons take 1280..1287)
//   1296..1303   hat 1 of a game controller, eight directions clockwise: 1296 is up, 1297 up-right, and so on
//                to 1303, up-left
//   1304..1311   hat 2, in the same order
//   4096..4103   current-device axes X, Y, Z, Rx, Ry, Rz, slider 0, slider 1 (a mouse reports its wheel as Z)
#include <cstdint>

namespace media {

inline constexpr int InputCodeNone = 0;
inline constexpr int KeyCodeCount = 256;
inline constexpr int KeyRangeEnd = 1280;
inline constexpr int ButtonCodeFirst = 1280;
inline constexpr int HatCodeFirst = 1296;
inline constexpr int ButtonWordCount = 32; // 1280..1311: 16 buttons, then 8 words per hat
inline constexpr int DeviceButtonCount = 16;
inline constexpr int HatCount = 2;
inline constexpr int AxisCodeFirst = 4096;
inline constexpr int AxisCount = 8;

// Bits of the action mask. The arrow, Enter, Escape, Tab and Space bits follow their keys whatever the settings;
// the others are set while either of their two bindings is pressed. 0x20 and 0x1000000 upwards are never set.
enum ActionBit : uint32_t {
    IPT_VIEWCHANGENEXT = 0x1,
    IPT_VIEWCHANGEPREV = 0x2,
    IPT_VIEWLEFT = 0x4,
    IPT_VIEWRIGHT = 0x8,
    IPT_PAUSE = 0x10, // also while Escape is down
    IPT_BRAKE = 0x40,
    IPT_SWITCHFLIGHTMODE = 0x80,
    IPT_KEYUP = 0x100,
    IPT_KEYDOWN = 0x200,
    IPT_KEYLEFT = 0x400,
    IPT_KEYRIGHT = 0x800,
    IPT_KEYENTER = 0x1000, // Return or the keypad's Enter
    IPT_KEYESCAPE = 0x2000,
    IPT_KEYTAB = 0x4000,
    IPT_KEYSPACE = 0x8000,
    IPT_NEXTWPN = 0x10000, // also while either binding's axis is above 0
    IPT_PREVWPN = 0x20000, // also while either binding's axis is below 0
    IPT_WPNONE = 0x40000,
    IPT_WPNTWO = 0x80000,
    IPT_WPNTHREE = 0x100000,
    IPT_WPNFOUR = 0x200000,
    IPT_WPNFIVE = 0x400000,
    IPT_SHOWSTATS = 0x800000,
};

// Bits 0..9 of the chat mask: IPT_CHATMSG0 << n for chat message n.
inline constexpr uint32_t IPT_CHATMSG0 = 0x1;

// The analog buttons (0 or 255; down while above their threshold of 38). Entry 3 is never set.
enum AnalogButton : int {
    BTN_SCNDFIRE = 0,
    BTN_LOCKENEMY = 1,
    BTN_ZOOM = 2,
    BTN_ACTION = 4,
    BTN_SHOWMAP = 5,
    BTN_THRUST = 6,
    BTN_PRIMFIRE = 7,
};
inline constexpr int AnalogButtonCount = 8;
inline constexpr uint8_t AnalogButtonThreshold = 38;

} // namespace media
