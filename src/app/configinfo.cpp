#include "app/configinfo.h"

#include "core/pathname.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "app/scriptfiles.h"
#include "core/classdescriptor.h"
#include "core/classlist.h"
#include "core/log.h"
#include "core/objmanager.h"
#include "core/tclmanager.h"
#include "platform/os/hostname.h"

namespace app {
namespace {

const std::string& Empty() {
    static const std::string empty;
    return empty;
}

struct IntDefault {
    int index;
    const char* name;
    int32_t value;
};
struct FloatDefault {
    int index;
    const char* name;
    float value;
};
struct StringDefault {
    int index;
    const char* name;
    const char* value;
    bool traced;
};

// The name is the enumerator's own spelling, so index and name cannot drift apart.
// clang-format off
#define SETTING(id, ...) {id, #id, __VA_ARGS__}
// clang-format on

constexpr IntDefault IntDefaults[] = {
    SETTING(CFG_GFX_RESX, 800),
    SETTING(CFG_GFX_RESY, 600),
    SETTING(CFG_GFX_BITDEPTH, 32),
    SETTING(CFG_GFX_TEXSHRINK, 0),
    SETTING(CFG_GFX_DETAILMAP, 1),
    SETTING(CFG_GFX_WATERREFLECTIONS, 63),
    SETTING(CFG_GFX_AALEVEL, 0),
    SETTING(CFG_GFX_FILTERANISO, 1),
    SETTING(CFG_GFX_SHADOWS, 1),
    SETTING(CFG_GFX_VSYNC, 0),
    SETTING(CFG_GFX_USEVS, 1),
    SETTING(CFG_GFX_USEPS, 1),
    SETTING(CFG_SND_MAX3DVOICES, 32),
    SETTING(CFG_IPT_NEXTWPN1, 78), // keypad plus
    SETTING(CFG_IPT_NEXTWPN2, 0),
    SETTING(CFG_IPT_PREVWPN1, 74), // keypad minus
    SETTING(CFG_IPT_PREVWPN2, 0),
    SETTING(CFG_IPT_WPNONE1, 2), // keys 1 to 5
    SETTING(CFG_IPT_WPNONE2, 0),
    SETTING(CFG_IPT_WPNTWO1, 3),
    SETTING(CFG_IPT_WPNTWO2, 0),
    SETTING(CFG_IPT_WPNTHREE1, 4),
    SETTING(CFG_IPT_WPNTHREE2, 0),
    SETTING(CFG_IPT_WPNFOUR1, 5),
    SETTING(CFG_IPT_WPNFOUR2, 0),
    SETTING(CFG_IPT_WPNFIVE1, 6),
    SETTING(CFG_IPT_WPNFIVE2, 0),
    SETTING(CFG_IPT_PRIMFIRE1, 82), // keypad 0
    SETTING(CFG_IPT_PRIMFIRE2, 0),
    SETTING(CFG_IPT_SCNDFIRE1, 156), // keypad Enter
    SETTING(CFG_IPT_SCNDFIRE2, 0),
    SETTING(CFG_IPT_ACTION1, 56),    // left Alt
    SETTING(CFG_IPT_ACTION2, 33),    // F
    SETTING(CFG_IPT_SHOWMAP1, 15),   // Tab
    SETTING(CFG_IPT_SHOWMAP2, 50),   // M
    SETTING(CFG_IPT_SHOWSTATS1, 68), // F10
    SETTING(CFG_IPT_SHOWSTATS2, 0),
    SETTING(CFG_IPT_LOCKENEMY1, 16), // Q
    SETTING(CFG_IPT_LOCKENEMY2, 0),
    SETTING(CFG_IPT_ZOOM1, 29), // left Ctrl
    SETTING(CFG_IPT_ZOOM2, 0),
    SETTING(CFG_IPT_SWITCHFLIGHTMODE1, 57), // Space
    SETTING(CFG_IPT_SWITCHFLIGHTMODE2, 0),
    SETTING(CFG_IPT_PAUSE1, 25), // P
    SETTING(CFG_IPT_PAUSE2, 0),
    SETTING(CFG_IPT_NOSELEFT1, 75), // keypad 4
    SETTING(CFG_IPT_NOSELEFT2, 0),
    SETTING(CFG_IPT_NOSERIGHT1, 77), // keypad 6
    SETTING(CFG_IPT_NOSERIGHT2, 0),
    SETTING(CFG_IPT_NOSEUP1, 76), // keypad 5
    SETTING(CFG_IPT_NOSEUP2, 0),
    SETTING(CFG_IPT_NOSEDOWN1, 72), // keypad 8
    SETTING(CFG_IPT_NOSEDOWN2, 0),
    SETTING(CFG_IPT_STRAFELEFT1, 30), // A
    SETTING(CFG_IPT_STRAFELEFT2, 0),
    SETTING(CFG_IPT_STRAFERIGHT1, 32), // D
    SETTING(CFG_IPT_STRAFERIGHT2, 0),
    SETTING(CFG_IPT_SINK1, 46), // C
    SETTING(CFG_IPT_SINK2, 0),
    SETTING(CFG_IPT_RAISE1, 18), // E
    SETTING(CFG_IPT_RAISE2, 0),
    SETTING(CFG_IPT_THRUST1, 17), // W
    SETTING(CFG_IPT_THRUST2, 0),
    SETTING(CFG_IPT_BRAKE1, 31), // S
    SETTING(CFG_IPT_BRAKE2, 0),
    SETTING(CFG_IPT_VIEWLEFT1, 203), // arrows
    SETTING(CFG_IPT_VIEWLEFT2, 0),
    SETTING(CFG_IPT_VIEWRIGHT1, 205),
    SETTING(CFG_IPT_VIEWRIGHT2, 0),
    SETTING(CFG_IPT_VIEWCHANGENEXT1, 200),
    SETTING(CFG_IPT_VIEWCHANGENEXT2, 0),
    SETTING(CFG_IPT_VIEWCHANGEPREV1, 208),
    SETTING(CFG_IPT_VIEWCHANGEPREV2, 0),
    SETTING(CFG_IPT_CHATMSGZERO1, 7), // keys 6 to 0, then T Y U I O
    SETTING(CFG_IPT_CHATMSGZERO2, 0),
    SETTING(CFG_IPT_CHATMSGONE1, 8),
    SETTING(CFG_IPT_CHATMSGONE2, 0),
    SETTING(CFG_IPT_CHATMSGTWO1, 9),
    SETTING(CFG_IPT_CHATMSGTWO2, 0),
    SETTING(CFG_IPT_CHATMSGTHREE1, 10),
    SETTING(CFG_IPT_CHATMSGTHREE2, 0),
    SETTING(CFG_IPT_CHATMSGFOUR1, 11),
    SETTING(CFG_IPT_CHATMSGFOUR2, 0),
    SETTING(CFG_IPT_CHATMSGFIVE1, 20),
    SETTING(CFG_IPT_CHATMSGFIVE2, 0),
    SETTING(CFG_IPT_CHATMSGSIX1, 21),
    SETTING(CFG_IPT_CHATMSGSIX2, 0),
    SETTING(CFG_IPT_CHATMSGSEVEN1, 22),
    SETTING(CFG_IPT_CHATMSGSEVEN2, 0),
    SETTING(CFG_IPT_CHATMSGEIGHT1, 23),
    SETTING(CFG_IPT_CHATMSGEIGHT2, 0),
    SETTING(CFG_IPT_CHATMSGNINE1, 24),
    SETTING(CFG_IPT_CHATMSGNINE2, 0),
    SETTING(CFG_NET_SERVERPORT, 0), // any port
    SETTING(CFG_NET_PLAYERSHIP, 0),
    SETTING(CFG_NET_PLAYERGROUP, 0),
    SETTING(CFG_NET_AUTOBALANCE, 1),
    SETTING(CFG_NET_JETONLY, 0),
    SETTING(CFG_NET_FRIENDLYFIRE, 0),
    SETTING(CFG_NET_MAXPLAYERS, 8),
    SETTING(CFG_NET_FRAGLIMIT, 10),
    SETTING(CFG_NET_TIMELIMIT, 900),
    SETTING(CFG_NET_ALLOWMAPDOWNLOAD, 0),
    SETTING(CFG_NET_MAXDOWNLOADMB, 256), // the largest level file a client downloads, in MiB
    SETTING(CFG_NET_JOINTIMEOUT, 10),    // seconds a host waits for a new connection's join request
    SETTING(CFG_NET_IDLETIMEOUT, 30),    // seconds a host waits for a word from a client in the match
    SETTING(CFG_GAM_DIFFICULTY, 0),
    SETTING(CFG_SYS_BINKLOCK, 0),
};

constexpr FloatDefault FloatDefaults[] = {
    SETTING(CFG_IPT_MOUSESENS, 0.55f), SETTING(CFG_IPT_MOUSECURVE, 1.0f), SETTING(CFG_IPT_DEATHZONE, 15.0f),
    SETTING(CFG_GAM_AUTOAIM, 1.0f),    SETTING(CFG_SND_SFXVOLUME, 1.0f),  SETTING(CFG_SND_MUSICVOLUME, 1.0f),
};

// CFG_NET_SERVERNAME's default is the host name, filled in at registration.
constexpr StringDefault StringDefaults[] = {
    SETTING(CFG_NET_SERVERNAME, "", true),
    SETTING(CFG_NET_PLAYERNAME, "player", true),
    SETTING(CFG_NET_GAMETYPE, "DM", true),
    SETTING(CFG_IPT_DEVICE, "mouse", true),
    SETTING(CFG_GAM_AUDIOLANGUAGE, "ger", true),
    SETTING(CFG_GAM_TEXTLANGUAGE, "ger", true),
    SETTING(CFG_GAM_PATHFMV, "program files/tavlek/varno/movies/", false),
    SETTING(CFG_GAM_PATHDATA, "data/", true),
    SETTING(CFG_GAM_PATHMUSIC, "music/", true),
    SETTING(CFG_NET_CHATMSG0, "", true),
    SETTING(CFG_NET_CHATMSG1, "", true),
    SETTING(CFG_NET_CHATMSG2, "", true),
    SETTING(CFG_NET_CHATMSG3, "", true),
    SETTING(CFG_NET_CHATMSG4, "", true),
    SETTING(CFG_NET_CHATMSG5, "", true),
    SETTING(CFG_NET_CHATMSG6, "", true),
    SETTING(CFG_NET_CHATMSG7, "", true),
    SETTING(CFG_NET_CHATMSG8, "", true),
    SETTING(CFG_NET_CHATMSG9, "", true),
};

#undef SETTING

static_assert(std::size(IntDefaults) == CConfigInfo::IntCount);
static_assert(std::size(FloatDefaults) == CConfigInfo::FloatCount);
static_assert(std::size(StringDefaults) == CConfigInfo::StringCount);

std::string FormatFloat(float value) {
    char buffer[64];
    auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value), std::chars_format::general, 6);
    return ec == std::errc{} ? std::string(buffer, end) : "0";
}

// The values each setting is held to when a script or the file assigns it, as the code that uses it reads it;
// settings missing here take every value (a switch is on for anything but 0, the difficulty's sign is its level,
// and the screen size is the graphics device's to check, which falls back to a mode it can show and says so).
enum class Hold {
    Between,   // low to high
    Depth,     // 16 or 32 full screen; anything else is a window, 0
    Mask,      // the bits of low to high
    InputCode, // nothing bound (0), a key, a button or a hat (to 1311), or an axis (4096 to 4103)
};

struct IntRange {
    int first;
    int last;
    Hold hold;
    int32_t low;
    int32_t high;
};

constexpr int32_t Unbounded = INT32_MAX;

constexpr IntRange IntRanges[] = {
    {CFG_GFX_BITDEPTH, CFG_GFX_BITDEPTH, Hold::Depth, 0, 32},
    {CFG_GFX_TEXSHRINK, CFG_GFX_TEXSHRINK, Hold::Between, 0, 3},             // textures at 1/2^n of their size
    {CFG_GFX_WATERREFLECTIONS, CFG_GFX_WATERREFLECTIONS, Hold::Mask, 0, 63}, // six reflection switches
    {CFG_GFX_AALEVEL, CFG_GFX_AALEVEL, Hold::Between, 0, 16},                // samples per pixel
    {CFG_SND_MAX3DVOICES, CFG_SND_MAX3DVOICES, Hold::Between, 8, 256},       // the voice table's size
    {CFG_IPT_NEXTWPN1, CFG_IPT_CHATMSGNINE2, Hold::InputCode, 0, 4103},
    {CFG_NET_SERVERPORT, CFG_NET_SERVERPORT, Hold::Between, 0, 65535},   // a TCP port, 0 any
    {CFG_NET_MAXPLAYERS, CFG_NET_MAXPLAYERS, Hold::Between, 1, 256},     // the host and at most 255 clients
    {CFG_NET_FRAGLIMIT, CFG_NET_FRAGLIMIT, Hold::Between, 0, Unbounded}, // 0 no limit
    {CFG_NET_TIMELIMIT, CFG_NET_TIMELIMIT, Hold::Between, 0, 2147483},   // seconds whose milliseconds a timer holds
    {CFG_NET_MAXDOWNLOADMB, CFG_NET_IDLETIMEOUT, Hold::Between, 0, Unbounded}, // 0 none, or no time-out
};

struct FloatRange {
    int index;
    float low;
    float high;
};

constexpr FloatRange FloatRanges[] = {
    {CFG_IPT_MOUSESENS, -3.0f, 3.0f},  // beyond 3 one count of the mouse is already a full deflection
    {CFG_IPT_MOUSECURVE, 0.1f, 10.0f}, // the power of a deflection; at 0 or below every deflection reads full
    {CFG_IPT_DEATHZONE, 0.0f, 100.0f}, // per cent of full travel
    {CFG_GAM_AUTOAIM, 0.0f, 10.0f},    // 0 no help; far beyond 1 the cone turns over
    {CFG_SND_SFXVOLUME, 0.0f, 1.0f},   // silent to full
    {CFG_SND_MUSICVOLUME, 0.0f, 1.0f}, // silent to full
};

bool IsInputCode(int32_t code) {
    return (code >= 0 && code <= 1311) || (code >= 4096 && code <= 4103);
}

// The value held to the setting's range and the range as the warning names it; the value itself when it has none.
int32_t HoldInt(int index, int32_t value, std::string& range) {
    for (const IntRange& r : IntRanges) {
        if (index < r.first || index > r.last)
            continue;
        switch (r.hold) {
        case Hold::Between:
            range = std::to_string(r.low) + (r.high == Unbounded ? " or more" : " to " + std::to_string(r.high));
            return std::clamp(value, r.low, r.high);
        case Hold::Depth:
            range = "16 or 32 for full screen, 0 for a window";
            return value == 16 || value == 32 ? value : 0;
        case Hold::Mask:
            range = "the bits of " + std::to_string(r.high);
            return value & r.high;
        case Hold::InputCode:
            range = "an input code: 0, 1 to 1311, or 4096 to 4103";
            return IsInputCode(value) ? value : 0;
        }
    }
    return value;
}

float HoldFloat(int index, float value, std::string& range) {
    for (const FloatRange& r : FloatRanges) {
        if (r.index != index)
            continue;
        range = FormatFloat(r.low) + " to " + FormatFloat(r.high);
        return std::clamp(value, r.low, r.high);
    }
    return value;
}

constexpr size_t MaxServerNameLength = 15;

std::string DefaultServerName() {
    std::string name = platform::HostName().substr(0, MaxServerNameLength);
    return name.empty() ? "varno" : name;
}

// The interpreter's manager while it has an interpreter: settings are mirrored into its global variables.
core::CTclManager* Scripts() {
    core::CTclManager* tcl = core::GetTclManager();
    return tcl != nullptr && tcl->HasInterpreter() ? tcl : nullptr;
}

} // namespace

CConfigInfo::CConfigInfo() {
    HoldForEngine();
    RegisterDefaultSettings();
}

void CConfigInfo::RegisterDefaultSettings() {
    if (Scripts() == nullptr)
        core::LogWrite(core::LogLevel::Warning,
                       "CConfigInfo: no Tcl interpreter; settings are not mirrored into script variables.");
    for (const IntDefault& d : IntDefaults)
        RegisterInt(d.index, d.value, d.name);
    for (const FloatDefault& d : FloatDefaults)
        RegisterFloat(d.index, d.value, d.name);
    for (const StringDefault& d : StringDefaults)
        RegisterString(d.index, d.index == CFG_NET_SERVERNAME ? DefaultServerName() : std::string(d.value), d.name,
                       d.traced);
}

void CConfigInfo::RegisterInt(int index, int32_t value, const char* name) {
    intNames_[index] = name;
    SetInt(index, value);
    Trace(name, TagInt | static_cast<uint32_t>(index), true);
}

void CConfigInfo::RegisterFloat(int index, float value, const char* name) {
    floatNames_[index] = name;
    SetFloat(index, value);
    Trace(name, TagFloat | static_cast<uint32_t>(index), true);
}

void CConfigInfo::RegisterString(int index, std::string_view value, const char* name, bool traced) {
    stringNames_[index] = name;
    SetString(index, value, true);
    stringPulled_[index] = traced;
    // Traced either way: scripts from another machine change no variable of a setting, pulled or not.
    Trace(name, TagString | static_cast<uint32_t>(index), true);
}

void CConfigInfo::Trace(const std::string& name, uint32_t tag, bool remember) {
    core::CTclManager* tcl = core::GetTclManager();
    if (tcl != nullptr)
        tcl->TraceVar(name, OnSettingWritten, tag, TCL_TRACE_WRITES | TCL_TRACE_UNSETS, remember);
}

const std::string& CConfigInfo::NameOf(uint32_t tag) const {
    const int index = static_cast<int>(tag & TagIndexMask);
    switch (tag & ~TagIndexMask) {
    case TagInt:
        return GetIntName(index);
    case TagFloat:
        return GetFloatName(index);
    case TagString:
        return GetStringName(index);
    default:
        return Empty();
    }
}

void CConfigInfo::Publish(uint32_t tag) {
    core::CTclManager* tcl = Scripts();
    const std::string& name = NameOf(tag);
    if (tcl == nullptr || name.empty())
        return;
    const int index = static_cast<int>(tag & TagIndexMask);
    switch (tag & ~TagIndexMask) {
    case TagInt:
        tcl->SetGlobal(name, static_cast<int>(intValues_[index]));
        break;
    case TagFloat:
        tcl->SetGlobal(name, static_cast<double>(floatValues_[index]));
        break;
    case TagString:
        tcl->SetGlobal(name, stringValues_[index]);
        break;
    default:
        break;
    }
}

bool CConfigInfo::ChangeRefused(const std::string& name) {
    core::CTclManager* tcl = Scripts();
    if (tcl == nullptr || tcl->RunningOrigin() == core::Origin::ThisMachine)
        return false;
    // Said once a setting: a script that tries every frame would otherwise fill the log.
    if (refusedWarned_.insert(name).second)
        core::LogPrintf(core::LogLevel::Warning, "%s", RefusalText(name).c_str());
    return true;
}

std::string CConfigInfo::RefusalText(const std::string& name) {
    return "TCLScript: " + name + " - refused: scripts that came from another machine change no settings.";
}

int32_t CConfigInfo::GetInt(int index) const {
    return index >= 0 && index < IntCount ? intValues_[index] : 0;
}

float CConfigInfo::GetFloat(int index) const {
    return index >= 0 && index < FloatCount ? floatValues_[index] : 0.0f;
}

const std::string& CConfigInfo::GetString(int index) const {
    return index >= 0 && index < StringCount ? stringValues_[index] : Empty();
}

const std::string& CConfigInfo::GetIntName(int index) const {
    return index >= 0 && index < IntCount ? intNames_[index] : Empty();
}

const std::string& CConfigInfo::GetFloatName(int index) const {
    return index >= 0 && index < FloatCount ? floatNames_[index] : Empty();
}

const std::string& CConfigInfo::GetStringName(int index) const {
    return index >= 0 && index < StringCount ? stringNames_[index] : Empty();
}

void CConfigInfo::SetInt(int index, int32_t value) {
    if (index < 0 || index >= IntCount || ChangeRefused(intNames_[index]))
        return;
    intValues_[index] = value;
    Publish(TagInt | static_cast<uint32_t>(index));
}

void CConfigInfo::SetFloat(int index, float value) {
    if (index < 0 || index >= FloatCount || ChangeRefused(floatNames_[index]))
        return;
    floatValues_[index] = value;
    Publish(TagFloat | static_cast<uint32_t>(index));
}

void CConfigInfo::SetString(int index, std::string_view text, bool publish) {
    if (index < 0 || index >= StringCount || ChangeRefused(stringNames_[index]))
        return;
    stringValues_[index].assign(text);
    if (publish)
        Publish(TagString | static_cast<uint32_t>(index));
}

void CConfigInfo::PublishAll() {
    // The values stay as they are, so this is no change of a setting, whoever runs.
    for (int i = 0; i < IntCount; ++i)
        Publish(TagInt | static_cast<uint32_t>(i));
    for (int i = 0; i < FloatCount; ++i)
        Publish(TagFloat | static_cast<uint32_t>(i));
    for (int i = 0; i < StringCount; ++i)
        Publish(TagString | static_cast<uint32_t>(i));
}

std::string CConfigInfo::OnSettingWritten(const char*, uintptr_t userValue, int flags) {
    CConfigInfo* self = GetConfigInfo();
    if (self == nullptr || (flags & TCL_INTERP_DESTROYED) != 0)
        return {};
    const auto tag = static_cast<uint32_t>(userValue);
    const std::string name = self->NameOf(tag);
    if (name.empty())
        return {};
    if (self->ChangeRefused(name)) {
        // Undone: the value comes back from the setting, and an unset variable comes back with its trace (Tcl has
        // taken that away with the variable, and pays no heed to an unset trace's refusal).
        self->Publish(tag);
        if ((flags & TCL_TRACE_UNSETS) != 0)
            self->Trace(name, tag, false);
        return RefusalText(name);
    }
    // A script unsets a setting's variable: the setting keeps its value.
    if ((flags & TCL_TRACE_UNSETS) != 0)
        return {};
    const int index = static_cast<int>(tag & TagIndexMask);
    switch (tag & ~TagIndexMask) {
    case TagInt:
        self->PullInt(index);
        break;
    case TagFloat:
        self->PullFloat(index);
        break;
    case TagString:
        if (self->stringPulled_[index])
            self->PullString(index);
        break;
    default:
        break;
    }
    return {};
}

void CConfigInfo::PullInt(int index) {
    int converted = 0;
    core::CTclManager* tcl = Scripts();
    if (index >= IntCount || intNames_[index].empty() || tcl == nullptr || !tcl->GetGlobal(intNames_[index], converted))
        return;
    std::string range;
    const int32_t held = HoldInt(index, converted, range);
    intValues_[index] = held;
    if (held != converted) {
        WarnHeld(intNames_[index], std::to_string(converted), std::to_string(held), range);
        tcl->SetGlobal(intNames_[index], static_cast<int>(held));
    }
}

void CConfigInfo::PullFloat(int index) {
    double converted = 0.0;
    core::CTclManager* tcl = Scripts();
    if (index >= FloatCount || floatNames_[index].empty() || tcl == nullptr ||
        !tcl->GetGlobal(floatNames_[index], converted))
        return;
    std::string range;
    const auto value = static_cast<float>(converted);
    const float held = HoldFloat(index, value, range);
    floatValues_[index] = held;
    if (held != value) {
        WarnHeld(floatNames_[index], FormatFloat(value), FormatFloat(held), range);
        tcl->SetGlobal(floatNames_[index], static_cast<double>(held));
    }
}

void CConfigInfo::PullString(int index) {
    core::CTclManager* tcl = Scripts();
    if (index >= StringCount || stringNames_[index].empty() || tcl == nullptr ||
        !tcl->GetGlobal(stringNames_[index], stringValues_[index]))
        return;
    // Every file is read from the data folder: one outside the game's folder would let a script or a downloaded
    // level read (and a download write) anywhere.
    if (index == CFG_GAM_PATHDATA && !stringValues_[index].empty() && !core::ConfineName(stringValues_[index])) {
        const std::string refused = "'" + stringValues_[index] + "'";
        stringValues_[index] = StringDefaults[index].value;
        WarnHeld(stringNames_[index], refused, "'" + stringValues_[index] + "'", "a folder inside the game's folder");
        tcl->SetGlobal(stringNames_[index], stringValues_[index]);
    }
}

void CConfigInfo::WarnHeld(const std::string& name, const std::string& value, const std::string& held,
                           const std::string& range) {
    // Said once a setting: a script that assigns it every frame would otherwise fill the log.
    if (!heldWarned_.insert(name).second)
        return;
    core::LogPrintf(core::LogLevel::Warning, "%s %s is out of its range (%s): %s is used", name.c_str(), value.c_str(),
                    range.c_str(), held.c_str());
}

bool CConfigInfo::SourceScriptFile(std::string_view name) {
    core::CTclManager* tcl = core::GetTclManager();
    return tcl != nullptr && tcl->RunScriptFile(name, core::CTclManager::Uncached);
}

std::string CConfigInfo::FormatConfigFile(std::string_view name, std::string_view dateLine) const {
    std::string text;
    text += "#\n";
    text += "#\t";
    text.append(name);
    text += "\n#\tVarno Configuration File\n";
    text += "#\tbuild on ";
    text.append(dateLine);
    if (dateLine.empty() || dateLine.back() != '\n')
        text += '\n';
    text += "#\n\n";
    for (int i = 0; i < IntCount; ++i)
        if (!intNames_[i].empty())
            text += "set " + intNames_[i] + " " + std::to_string(intValues_[i]) + "\n";
    for (int i = 0; i < FloatCount; ++i)
        if (!floatNames_[i].empty())
            text += "set " + floatNames_[i] + " " + FormatFloat(floatValues_[i]) + "\n";
    for (int i = 0; i < StringCount; ++i)
        if (!stringNames_[i].empty())
            text += "set " + stringNames_[i] + " " + QuoteTclString(stringValues_[i]) + "\n";
    return text;
}

bool CConfigInfo::WriteConfigFile(std::string_view name) {
    std::string reason;
    return WriteConfigFile(name, "CConfigInfo::WriteConfigFile()", reason);
}

bool CConfigInfo::WriteConfigFile(std::string_view name, std::string_view command, std::string& reason) {
    // The header names the file as the game reads it, with "/" between folders.
    std::string shown;
    if (!core::ConfineName(name, &shown))
        shown.assign(name);
    std::time_t now = std::time(nullptr);
    const char* date = std::ctime(&now);
    return WriteScriptFile(platform::RealFileSystem(), std::string(), command, name,
                           FormatConfigFile(shown, date != nullptr ? date : ""), reason);
}

std::string QuoteTclString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\':
        case '"':
        case '$':
        case '[':
        case ']':
            out += '\\';
            out += c;
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default: {
            auto byte = static_cast<unsigned char>(c);
            if ((byte < 0x20 && c != '\t') || byte == 0x7F) {
                // Three octal digits always: a digit that follows cannot be taken into the escape.
                char escape[8];
                std::snprintf(escape, sizeof escape, "\\%03o", byte);
                out += escape;
            } else {
                out += c;
            }
        }
        }
    }
    out += '"';
    return out;
}

} // namespace app
