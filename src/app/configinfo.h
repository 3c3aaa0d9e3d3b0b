#pragma once
// CConfigInfo ("cconfiginfo", the one object "/sys/cfginfo"): every user setting of the game, 106 integers,
// 6 floats and 19 strings, each with a fixed index, a "CFG_" name and a default. Other parts read settings by
// index through GetConfigInfo(); when it is null they use their own fallbacks.
//
// Every setting is mirrored into the global Tcl variable of its name. The setters write the variable, and a
// remembered write trace on it copies whatever a script assigns back into the setting (for every setting but
// CFG_GAM_PATHFMV), so the configuration file "config.qsc" is just a Tcl script of `set` lines: reading it
// evaluates it in the game's safe interpreter, writing it prints one line per setting (the known settings only,
// each value quoted so that it reads back the same and runs nothing).
//
// The player's settings are this machine's own: code from another machine (a host's remote Tcl, a downloaded
// level's scripts) changes none of them. Its writes and unsets of a setting's variable are undone from the setting's
// own value, and a write fails with "TCLScript: CFG_X - refused: ..."; variables it makes under new CFG_ names are
// no settings and never reach the file.
//
// A value that a script or the file assigns outside what the code that uses the setting can take (a colour depth of
// 7, 100000 players, a volume of inf, a data folder outside the game's folder) is held to the setting's range, the
// variable rewritten to match, and said once a setting in the log.
//
// The defaults are in place from construction on, before the file is read, so that whatever the file's reading
// needs (the data folder) is already set. The Tcl manager must hold its interpreter when this is created.
// Game thread only.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "app/services.h"
#include "core/base.h"
#include "core/commandprototype.h"

namespace app {

// Integer settings by index. Key bindings hold an input code (a keyboard scan code for keys, 0 = unbound).
enum ConfigInt : int {
    CFG_GFX_RESX,
    CFG_GFX_RESY,
    CFG_GFX_BITDEPTH,
    CFG_GFX_TEXSHRINK,
    CFG_GFX_DETAILMAP,
    CFG_GFX_WATERREFLECTIONS,
    CFG_GFX_AALEVEL,
    CFG_GFX_FILTERANISO,
    CFG_GFX_SHADOWS,
    CFG_GFX_VSYNC,
    CFG_GFX_USEVS,
    CFG_GFX_USEPS,
    CFG_SND_MAX3DVOICES,
    CFG_IPT_NEXTWPN1,
    CFG_IPT_NEXTWPN2,
    CFG_IPT_PREVWPN1,
    CFG_IPT_PREVWPN2,
    CFG_IPT_WPNONE1,
    CFG_IPT_WPNONE2,
    CFG_IPT_WPNTWO1,
    CFG_IPT_WPNTWO2,
    CFG_IPT_WPNTHREE1,
    CFG_IPT_WPNTHREE2,
    CFG_IPT_WPNFOUR1,
    CFG_IPT_WPNFOUR2,
    CFG_IPT_WPNFIVE1,
    CFG_IPT_WPNFIVE2,
    CFG_IPT_PRIMFIRE1,
    CFG_IPT_PRIMFIRE2,
    CFG_IPT_SCNDFIRE1,
    CFG_IPT_SCNDFIRE2,
    CFG_IPT_ACTION1,
    CFG_IPT_ACTION2,
    CFG_IPT_SHOWMAP1,
    CFG_IPT_SHOWMAP2,
    CFG_IPT_SHOWSTATS1,
    CFG_IPT_SHOWSTATS2,
    CFG_IPT_LOCKENEMY1,
    CFG_IPT_LOCKENEMY2,
    CFG_IPT_ZOOM1,
    CFG_IPT_ZOOM2,
    CFG_IPT_SWITCHFLIGHTMODE1,
    CFG_IPT_SWITCHFLIGHTMODE2,
    CFG_IPT_PAUSE1,
    CFG_IPT_PAUSE2,
    CFG_IPT_NOSELEFT1,
    CFG_IPT_NOSELEFT2,
    CFG_IPT_NOSERIGHT1,
    CFG_IPT_NOSERIGHT2,
    CFG_IPT_NOSEUP1,
    CFG_IPT_NOSEUP2,
    CFG_IPT_NOSEDOWN1,
    CFG_IPT_NOSEDOWN2,
    CFG_IPT_STRAFELEFT1,
    CFG_IPT_STRAFELEFT2,
    CFG_IPT_STRAFERIGHT1,
    CFG_IPT_STRAFERIGHT2,
    CFG_IPT_SINK1,
    CFG_IPT_SINK2,
    CFG_IPT_RAISE1,
    CFG_IPT_RAISE2,
    CFG_IPT_THRUST1,
    CFG_IPT_THRUST2,
    CFG_IPT_BRAKE1,
    CFG_IPT_BRAKE2,
    CFG_IPT_VIEWLEFT1,
    CFG_IPT_VIEWLEFT2,
    CFG_IPT_VIEWRIGHT1,
    CFG_IPT_VIEWRIGHT2,
    CFG_IPT_VIEWCHANGENEXT1,
    CFG_IPT_VIEWCHANGENEXT2,
    CFG_IPT_VIEWCHANGEPREV1,
    CFG_IPT_VIEWCHANGEPREV2,
    CFG_IPT_CHATMSGZERO1,
    CFG_IPT_CHATMSGZERO2,
    CFG_IPT_CHATMSGONE1,
    CFG_IPT_CHATMSGONE2,
    CFG_IPT_CHATMSGTWO1,
    CFG_IPT_CHATMSGTWO2,
    CFG_IPT_CHATMSGTHREE1,
    CFG_IPT_CHATMSGTHREE2,
    CFG_IPT_CHATMSGFOUR1,
    CFG_IPT_CHATMSGFOUR2,
    CFG_IPT_CHATMSGFIVE1,
    CFG_IPT_CHATMSGFIVE2,
    CFG_IPT_CHATMSGSIX1,
    CFG_IPT_CHATMSGSIX2,
    CFG_IPT_CHATMSGSEVEN1,
    CFG_IPT_CHATMSGSEVEN2,
    CFG_IPT_CHATMSGEIGHT1,
    CFG_IPT_CHATMSGEIGHT2,
    CFG_IPT_CHATMSGNINE1,
    CFG_IPT_CHATMSGNINE2,
    CFG_NET_SERVERPORT,
    CFG_NET_PLAYERSHIP,
    CFG_NET_PLAYERGROUP,
    CFG_NET_AUTOBALANCE,
    CFG_NET_JETONLY,
    CFG_NET_FRIENDLYFIRE,
    CFG_NET_MAXPLAYERS,
    CFG_NET_FRAGLIMIT,
    CFG_NET_TIMELIMIT,
    CFG_NET_ALLOWMAPDOWNLOAD,
    CFG_NET_MAXDOWNLOADMB,
    CFG_NET_JOINTIMEOUT,
    CFG_NET_IDLETIMEOUT,
    CFG_GAM_DIFFICULTY,
    CFG_SYS_BINKLOCK,
};

enum ConfigFloat : int {
    CFG_IPT_MOUSESENS,
    CFG_IPT_MOUSECURVE,
    CFG_IPT_DEATHZONE,
    CFG_GAM_AUTOAIM,
    // The effects and music volumes, 0 to 1: applied whenever the sound manager is made, so they last from one
    // run to the next even without a profile (a profile's own volumes apply after them).
    CFG_SND_SFXVOLUME,
    CFG_SND_MUSICVOLUME,
};

enum ConfigString : int {
    CFG_NET_SERVERNAME,
    CFG_NET_PLAYERNAME,
    CFG_NET_GAMETYPE,
    CFG_IPT_DEVICE,
    CFG_GAM_AUDIOLANGUAGE,
    CFG_GAM_TEXTLANGUAGE,
    CFG_GAM_PATHFMV, // set at start-up from the installation; scripts cannot change it
    CFG_GAM_PATHDATA,
    CFG_GAM_PATHMUSIC,
    CFG_NET_CHATMSG0,
    CFG_NET_CHATMSG1,
    CFG_NET_CHATMSG2,
    CFG_NET_CHATMSG3,
    CFG_NET_CHATMSG4,
    CFG_NET_CHATMSG5,
    CFG_NET_CHATMSG6,
    CFG_NET_CHATMSG7,
    CFG_NET_CHATMSG8,
    CFG_NET_CHATMSG9,
};

class CConfigInfo : public core::CBase {
public:
    static constexpr int IntCount = 108;
    static constexpr int FloatCount = 6;
    static constexpr int StringCount = 19;
    static constexpr const char* DefaultFileName = "config.qsc";

    // The user value of a setting's trace: the kind in the top three bits, the index in the low 29.
    static constexpr uint32_t TagInt = 0x80000000u;
    static constexpr uint32_t TagFloat = 0x40000000u;
    static constexpr uint32_t TagString = 0x20000000u;
    static constexpr uint32_t TagIndexMask = 0x1FFFFFFFu;

    // Becomes the process-wide configuration and registers every setting with its default.
    CConfigInfo();
    ~CConfigInfo() override = default;

    // Plain reads; an index outside the kind's range reads 0, 0.0 or the empty string.
    int32_t GetInt(int index) const;
    float GetFloat(int index) const;
    const std::string& GetString(int index) const;
    // The setting's variable name; empty outside the range.
    const std::string& GetIntName(int index) const;
    const std::string& GetFloatName(int index) const;
    const std::string& GetStringName(int index) const;

    // Every change by engine code goes through these: they store the value and assign the global Tcl variable
    // (SetString only when publish is set). An index outside the range changes nothing, and neither does a call
    // while code from another machine runs (an engine command such code called): what the command did to the
    // running game stays its own, the setting and so "config.qsc" keep their value.
    void SetInt(int index, int32_t value);
    void SetFloat(int index, float value);
    void SetString(int index, std::string_view text, bool publish = true);

    // Writes every setting into its variable again, for a new interpreter.
    void PublishAll();

    // Evaluates the script file (read afresh, not cached); false with the Tcl manager's error as the
    // interpreter's result. Settings assigned before a failing line keep their new values.
    bool SourceScriptFile(std::string_view name);
    // Writes every setting as a script that reads back unchanged, to a file of the working folder that scripts may
    // write (app/scriptfiles.h: not a pack, the mission list, the installation's settings, nor in the data or
    // videos' folder), replaced in one step. False when the name is refused or the file cannot be written, with
    // the reason in the log (the command names who asked) and in `reason`; an existing file is then left as it was.
    bool WriteConfigFile(std::string_view name);
    bool WriteConfigFile(std::string_view name, std::string_view command, std::string& reason);
    // The file's text as WriteConfigFile writes it; `dateLine` is the C library's ctime text.
    std::string FormatConfigFile(std::string_view name, std::string_view dateLine) const;

    // The trace callback: pulls the variable's new value into the setting that the tag names. While code from
    // another machine runs (core::CTclManager::RunningOrigin) no setting changes: its write or unset of a
    // setting's variable is undone and refused, said once a setting in the log.
    static std::string OnSettingWritten(const char* name, uintptr_t tag, int flags);

    static inline core::CClassDescriptor* Descriptor = nullptr;
    static core::CommandTable Commands();

private:
    void RegisterDefaultSettings();
    void RegisterInt(int index, int32_t value, const char* name);
    void RegisterFloat(int index, float value, const char* name);
    void RegisterString(int index, std::string_view value, const char* name, bool traced);
    void Trace(const std::string& name, uint32_t tag, bool remember);
    const std::string& NameOf(uint32_t tag) const;
    // Writes the setting's value into its variable.
    void Publish(uint32_t tag);
    // Whether a change of the setting must be refused now, because code from another machine runs; said once.
    bool ChangeRefused(const std::string& name);
    static std::string RefusalText(const std::string& name);
    void PullInt(int index);
    void PullFloat(int index);
    void PullString(int index);
    void WarnHeld(const std::string& name, const std::string& value, const std::string& held, const std::string& range);

    std::array<int32_t, IntCount> intValues_{};
    std::array<float, FloatCount> floatValues_{};
    std::array<std::string, StringCount> stringValues_;
    std::array<std::string, IntCount> intNames_;
    std::array<std::string, FloatCount> floatNames_;
    std::array<std::string, StringCount> stringNames_;
    std::array<bool, StringCount> stringPulled_{}; // whether a script's assignment reaches the string setting
    std::set<std::string> heldWarned_;             // settings whose hold to their range has been told
    std::set<std::string> refusedWarned_;          // settings whose refused change has been told

    // In its slot for its whole life; declared last, so it leaves it before any member goes.
    core::ServiceAttachment<CConfigInfo> attached_{configInfoSlot, this};
};

// A setting's value written as a Tcl word that reads back unchanged: in double quotes, with the characters
// that Tcl would substitute or that would end the word or the line escaped.
std::string QuoteTclString(std::string_view text);

} // namespace app
