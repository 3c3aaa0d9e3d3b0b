// The script commands of the level manager "/sys/levelmgr", in their registration order.
#include "app/configinfo.h"
#include "app/interfaces.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/lastingchanges.h"
#include "core/log.h"
#include "core/tclmanager.h"
#include "game/levelmgr.h"

namespace game {
namespace levelmgr_cmds {

// Handlers receive the target as a plain core::CBase, and this is where they get back to the level
// manager. They use the result without testing it, so they belong only in a command table whose
// objects are CLevelMgr, such as the one CLevelMgr::Commands returns.
CLevelMgr* Level(core::CBase* o) {
    return core::Self<CLevelMgr>(o);
}

// The switches of the whole run, for the commands that set them.
LevelDisplaySwitches* RunDisplaySwitches(core::CBase* o, core::CCommandPrototype*) {
    // The address points into the run state, not into the level manager's own fields, so a write
    // through it changes the state shared by the run.
    return &Level(o)->RunState().display;
}

// The named part of the level manager that a bound field lives in.
template <class Part> Part* LevelPart(core::CBase* o, core::CCommandPrototype*) {
    // The return converts CLevelMgr* to Part* implicitly, so Part has to be an accessible base of
    // CLevelMgr, and any other type fails to compile. Commands() uses this with LevelView and
    // LevelRunFlags to bind fields directly, without a handler for each.
    return Level(o);
}

// SetPlayer decides whether the named object will do. On refusal the log line names the object,
// the command and an excerpt of the script's text, so a failing script can be traced.
bool CmdSetPlayer(core::CBase* o, core::CCommandPrototype* p) {
    if (Level(o)->SetPlayer(p->ArgString(0)))
        return true;
    // The script sees the generic failure; why it failed goes to the log.
    core::LogPrintf(core::LogLevel::Warning, "%s.%s: no player ship or gun at '%s'", o->GetName().c_str(),
                    p->name.c_str(), core::LogExcerpt(p->ArgString(0)).c_str());
    return false;
}

// Which is fixed at compile time: 0 picks fogColor0 and any other value picks fogColor1. The
// script gives three components and alpha is always 1, so "setfogcolor0 0.5 0.5 0.6" stores (0.5,
// 0.5, 0.6, 1). The components are stored as given, without clamping.
template <int Which> bool CmdSetFogColor(core::CBase* o, core::CCommandPrototype* p) {
    (Which == 0 ? Level(o)->fogColor0 : Level(o)->fogColor1) =
        math::Vec4{p->ArgFloat(0), p->ArgFloat(1), p->ArgFloat(2), 1.0f};
    return true;
}

// A debug display of the whole run: code from another machine switches it only until the match or the level it ran
// in ends.
template <bool LevelDisplaySwitches::*Switch> bool CmdShowSwitch(core::CBase* o, core::CCommandPrototype* p) {
    LevelDisplaySwitches& switches = *RunDisplaySwitches(o, p);
    // This has to come before the assignment below, because the lambda copies the switch's present
    // value as the one to put back. It looks the run state up again when it runs instead of
    // holding the reference, since the run may be gone by then; in that case there is nothing to
    // restore.
    core::KeepAsFound("the run's " + p->name, [found = switches.*Switch] {
        if (LevelRunState* run = GetLevelRunState())
            run->display.*Switch = found;
    });
    switches.*Switch = p->ArgBool(0);
    return true;
}

// The player's configuration can veto shadows but not force them: "on" gets through only if
// CFG_GFX_SHADOWS is nonzero, while "off" always does. Without a configuration the script's value
// stands.
bool CmdShowShadow(core::CBase*, core::CCommandPrototype* p) {
    bool on = p->ArgBool(0);
    if (app::CConfigInfo* config = app::GetConfigInfo())
        on = on && config->GetInt(app::CFG_GFX_SHADOWS) != 0;
    // Without a renderer the request is dropped and the command still succeeds; nothing is
    // remembered for a renderer created later.
    if (ILevelRenderer* renderer = GetLevelRenderer())
        renderer->SetShadows(on);
    return true;
}

// The permission to write files is asked for first, so a refused script never reaches
// CaptureFrames. The arguments are frames per second, then seconds, and CaptureFrames itself
// judges their range.
bool CmdCaptureFrames(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::ScriptMayWriteFiles("captureframes"))
        return p->FailFor(o, "scripts from another machine write no files.");
    if (!Level(o)->CaptureFrames(p->ArgFloat(0), p->ArgFloat(1)))
        return p->FailFor(o, "refused: a capture takes 0.001 frames a second or more, 0 seconds or more, and as "
                             "many frames as a number can count.");
    return true;
}

// Any refusal by CreateStateVar is reported to the script as a duplicate id, so a new reason to
// fail there would need its own message here.
bool CmdCreateStateVar(core::CBase* o, core::CCommandPrototype* p) {
    if (Level(o)->CreateStateVar(p->ArgInt(0)))
        return true;
    return p->Fail("state variable already exists!");
}

// Saving and loading one variable differ only in the member function called, so that function is
// the template argument. Both take just the id, and a false result is reported as an unknown id.
template <bool (CLevelMgr::*Operation)(int32_t)> bool CmdKeepStateVar(core::CBase* o, core::CCommandPrototype* p) {
    if ((Level(o)->*Operation)(p->ArgInt(0)))
        return true;
    return p->FailFor(o, "state variable does not exist!.");
}

// Reads the variable's flag, while CmdGetStateVarCount reads its counter. An unknown id is a
// failure rather than false, so a script can tell "not set" from "never created".
bool CmdGetStateVar(core::CBase* o, core::CCommandPrototype* p) {
    const StateVar* var = Level(o)->GetStateVar(p->ArgInt(0));
    if (var == nullptr)
        return p->Fail("state variable does not exist!");
    p->SetResultBool(0, var->flag);
    return true;
}

bool CmdGetStateVarCount(core::CBase* o, core::CCommandPrototype* p) {
    const StateVar* var = Level(o)->GetStateVar(p->ArgInt(0));
    if (var == nullptr)
        return p->Fail("state variable does not exist!");
    // The script result is a signed 32-bit integer, hence the cast.
    p->SetResultInt(0, static_cast<int32_t>(var->count));
    return true;
}

// id, delay: the operation without a value.
template <int32_t Op> bool CmdModifyStateVar(core::CBase* o, core::CCommandPrototype* p) {
    // The trailing 0 fills the value parameter, which these operations have no script argument
    // for. The operation comes from the table row, so set, clear, increment, decrement and reset
    // share this one body.
    if (Level(o)->ModifyStateVar(p->ArgInt(0), Op, static_cast<uint32_t>(p->ArgInt(1)), 0))
        return true;
    return p->Fail("state variable does not exist!");
}

// id, value, delay.
bool CmdSetStateVarCount(core::CBase* o, core::CCommandPrototype* p) {
    // The script's order differs from ModifyStateVar's, which takes the delay before the value.
    // "setstatevarcount 5 3 200" therefore becomes ModifyStateVar(5, StateSetCount, 200, 3).
    if (Level(o)->ModifyStateVar(p->ArgInt(0), StateSetCount, static_cast<uint32_t>(p->ArgInt(2)), p->ArgInt(1)))
        return true;
    return p->Fail("state variable does not exist!");
}

// Valid indices run from 0 to GameVarCount - 1. Both game variable commands ask here first,
// because the getter indexes the array directly with a number from the script.
bool ValidGameVar(int32_t index) {
    return index >= 0 && index < CLevelMgr::GameVarCount;
}

bool CmdGetGameVar(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t index = p->ArgInt(0);
    if (!ValidGameVar(index))
        return p->Fail("game variable does not exist!");
    p->SetResultInt(0, Level(o)->gameVars[index]);
    return true;
}

bool CmdSetGameVar(core::CBase* o, core::CCommandPrototype* p) {
    const int32_t index = p->ArgInt(0);
    if (!ValidGameVar(index))
        return p->Fail("game variable does not exist!");
    // Game variables are set as signed 16-bit values, and the casts keep the low 16 bits of the
    // argument: 40000 is stored as -25536 and 65536 as 0. Reading the variable back gives the
    // wrapped number.
    Level(o)->SetGameVar(index, static_cast<int16_t>(static_cast<uint16_t>(p->ArgInt(1))));
    return true;
}

// The first argument is a number and the other two are text, matching the "iss" in the table row.
// The script learns only that creation failed, not why.
bool CmdCreateLevelState(core::CBase* o, core::CCommandPrototype* p) {
    if (Level(o)->CreateLevelState(p->ArgInt(0), p->ArgString(1), p->ArgString(2)))
        return true;
    return p->Fail("createlevelstate failed!");
}

// The next finished frame is written as a numbered BMP file.
bool CmdSaveScreenshot(core::CBase* o, core::CCommandPrototype* p) {
    if (!core::ScriptMayWriteFiles("savescreenshot"))
        return p->FailFor(o, "scripts from another machine write no files.");
    // Only a request is left here, so success means that the picture was asked for, not that a
    // file exists.
    Level(o)->screenshotRequested = true;
    return true;
}

// The input device's raw axis as a signed 16-bit value scaled to -1..1 (just below 1 at the top).
template <int AxisCode> bool CmdGetDeviceAxis(core::CBase*, core::CCommandPrototype* p) {
    app::IInputManager* input = app::GetInputManager();
    // The cast takes the low 16 bits as a signed number, so a reading of 65535 counts as -1.
    // Without an input manager the axis reads as centred.
    const auto raw = static_cast<int16_t>(input ? input->GetDeviceAxis(AxisCode) : 0);
    // Dividing by 32768 maps -32768 to exactly -1, 16384 to 0.5 and 32767 to about 0.99997.
    p->SetResultFloat(0, static_cast<float>(raw) * (1.0f / 32768.0f));
    return true;
}

// The input manager's right stick x: dead zone and response curve applied.
bool CmdGetRightXAxis(core::CBase*, core::CCommandPrototype* p) {
    app::IInputManager* input = app::GetInputManager();
    p->SetResultFloat(0, input ? input->GetStickAxis(2) : 0.0f);
    return true;
}

bool CmdRestartLevel(core::CBase* o, core::CCommandPrototype*) {
    // The flag is set before quitting is requested, so that it is already in place when the quit
    // is acted on.
    Level(o)->restart = true;
    Level(o)->RequestQuit();
    return true;
}

// text, x, y, milliseconds: left-aligned in the slot.
template <int Slot>
constexpr core::CommandHandler CmdShowMsg = core::Call<&CLevelMgr::ShowMessage, core::Text, core::AsIs, core::AsIs,
                                                       core::MsToSeconds, core::Fixed<Slot>, core::Fixed<0>>;

} // namespace levelmgr_cmds

// Each row gives the script name, the signature, a four-character code, the handler, a usage text
// and a mark. In the signature the result stands before the colon and the arguments after it, with
// v for none: "v:iss" returns nothing and takes an integer and two strings. The letters must agree
// with the argument and result calls in the handler.
core::CommandTable CLevelMgr::Commands() {
    using L = CLevelMgr;
    using View = core::On<&levelmgr_cmds::LevelPart<LevelView>>;
    using Flags = core::On<&levelmgr_cmds::LevelPart<LevelRunFlags>>;
    using enum core::Mark;
    // Message slots count from 0 here but from 1 in the script names, so showmsg2 uses slot 1, and
    // the unnumbered showmsg and setmsgcolor share slot 0 with their "1" forms. The two commands
    // marked PlayersFiles are those whose handlers ask ScriptMayWriteFiles. The rows are static,
    // so they outlive the call that returns them.
    static const core::CommandDef rows[] = {
        {"setview", "v:s", "SVIW", core::Call<&L::SetView>, "setview 'string'", LevelObjects},
        {"setplayer", "v:s", "SPLR", levelmgr_cmds::CmdSetPlayer, "setplayer 'string'", LevelObjects},
        {"setfogcolor0", "v:fff", "SFG0", levelmgr_cmds::CmdSetFogColor<0>, "setfogcolor0 r g b", LevelObjects},
        {"setfogcolor1", "v:fff", "SFG1", levelmgr_cmds::CmdSetFogColor<1>, "setfogcolor1 r g b", LevelObjects},
        {"setfogstart", "v:f", "SFGS", View::Set<&L::fogStart>, "setfogstart float", LevelObjects},
        {"setaveragefog", "v:b", "STAF", View::Set<&L::averageFog>, "setaveragefog", LevelObjects},
        {"settimescale", "v:f", "STMS", core::Call<&L::SetTimeScale>, "settimescale float", LevelObjects},
        {"fadetimescale", "v:if", "FTMS", core::Call<&L::FadeTimeScale>, "", LevelObjects},
        {"handleinput", "v:b", "HDLI", Flags::Set<&L::handleInput>, "", LevelObjects},
        {"showlight", "v:b", "SHLI", View::Set<&L::showLights>, "", LevelObjects},
        {"showparticle", "v:b", "SHPA", View::Set<&L::showParticles>, "", LevelObjects},
        {"showtrigger", "v:b", "SHTR", levelmgr_cmds::CmdShowSwitch<&LevelDisplaySwitches::showTriggers>, "", Open},
        {"showfeeler", "v:b", "SHFR", levelmgr_cmds::CmdShowSwitch<&LevelDisplaySwitches::showFeelers>, "", Open},
        {"showshadow", "v:b", "SHSD", levelmgr_cmds::CmdShowShadow, "", Open},
        {"showsoundsrc", "v:b", "SHSS", levelmgr_cmds::CmdShowSwitch<&LevelDisplaySwitches::showSoundSources>, "",
         Open},
        {"captureframes", "v:ff", "CPFR", levelmgr_cmds::CmdCaptureFrames, "captureframes fps time", PlayersFiles},
        {"createstatevar", "v:i", "CRST", levelmgr_cmds::CmdCreateStateVar, "", LevelObjects},
        {"savestatevar", "v:i", "SVST", levelmgr_cmds::CmdKeepStateVar<&CLevelMgr::SaveStateVar>, "", LevelObjects},
        {"loadstatevar", "v:i", "LDST", levelmgr_cmds::CmdKeepStateVar<&CLevelMgr::LoadStateVar>, "", LevelObjects},
        {"getstatevar", "b:i", "GTST", levelmgr_cmds::CmdGetStateVar, "", LevelObjects},
        {"setstatevar", "v:ii", "STST", levelmgr_cmds::CmdModifyStateVar<StateSet>, "", LevelObjects},
        {"clrstatevar", "v:ii", "CLST", levelmgr_cmds::CmdModifyStateVar<StateClear>, "", LevelObjects},
        {"getstatevarcount", "i:i", "GTSC", levelmgr_cmds::CmdGetStateVarCount, "", LevelObjects},
        {"incstatevarcount", "v:ii", "INCS", levelmgr_cmds::CmdModifyStateVar<StateIncrement>, "", LevelObjects},
        {"decstatevarcount", "v:ii", "DECS", levelmgr_cmds::CmdModifyStateVar<StateDecrement>, "", LevelObjects},
        {"clrstatevarcount", "v:ii", "CLRS", levelmgr_cmds::CmdModifyStateVar<StateResetCount>, "", LevelObjects},
        {"setstatevarcount", "v:iii", "SETS", levelmgr_cmds::CmdSetStateVarCount, "", LevelObjects},
        {"loadstatevars", "v:v", "LDSV", core::CommandNoOp, "", LevelObjects},
        {"savestatevars", "v:v", "SVSV", core::CommandNoOp, "", LevelObjects},
        {"getgamevar", "i:i", "GTGV", levelmgr_cmds::CmdGetGameVar, "", LevelObjects},
        {"setgamevar", "v:ii", "STGV", levelmgr_cmds::CmdSetGameVar, "", LevelObjects},
        {"createlevelstate", "v:iss", "CRLS", levelmgr_cmds::CmdCreateLevelState, "", LevelObjects},
        {"missionfailure", "v:v", "MSFL", core::Call<&L::MissionFailure, core::Fixed<>>, "", LevelObjects},
        {"missionfailure2", "v:s", "MSF2", core::Call<&L::MissionFailure, core::Text>, "", LevelObjects},
        {"missionsuccessful", "v:v", "MSSC", core::Call<&L::MissionSuccessful>, "", LevelObjects},
        {"missionwon", "v:v", "MSWN", core::Call<&L::MissionWon>, "", LevelObjects},
        {"checkpoint", "v:v", "CHPT", core::CommandNoOp, "", LevelObjects},
        {"realtimeseq", "v:b", "RLTS", core::Call<&L::RunScriptSequence>, "", LevelObjects},
        {"isrealtimeseq", "b:v", "ISRS", Flags::Get<&L::realtimeSeq>, "", LevelObjects},
        {"isrunning", "b:v", "ISRU", Flags::Get<&L::running>, "", LevelObjects},
        {"setupdateworld", "v:b", "SUWD", Flags::Set<&L::updateWorld>, "", LevelObjects},
        {"showmsg", "v:siii", "SHMc", levelmgr_cmds::CmdShowMsg<0>, "", LevelObjects},
        {"showmsg1", "v:siii", "SHM1", levelmgr_cmds::CmdShowMsg<0>, "", LevelObjects},
        {"showmsg2", "v:siii", "SHM2", levelmgr_cmds::CmdShowMsg<1>, "", LevelObjects},
        {"showmsg3", "v:siii", "SHM3", levelmgr_cmds::CmdShowMsg<2>, "", LevelObjects},
        {"setmsgcolor", "v:i", "SMGc", core::Call<&L::SetMessageColor, core::AsIs, core::Fixed<0>>, "", LevelObjects},
        {"setmsgcolor1", "v:i", "SMC1", core::Call<&L::SetMessageColor, core::AsIs, core::Fixed<0>>, "", LevelObjects},
        {"setmsgcolor2", "v:i", "SMC2", core::Call<&L::SetMessageColor, core::AsIs, core::Fixed<1>>, "", LevelObjects},
        {"setmsgcolor3", "v:i", "SMC3", core::Call<&L::SetMessageColor, core::AsIs, core::Fixed<2>>, "", LevelObjects},
        {"setmsgscale1", "v:ff", "SMS1", core::Call<&L::SetMessageScale, core::AsIs, core::AsIs, core::Fixed<0>>, "",
         LevelObjects},
        {"setmsgscale2", "v:ff", "SMS2", core::Call<&L::SetMessageScale, core::AsIs, core::AsIs, core::Fixed<1>>, "",
         LevelObjects},
        {"setmsgscale3", "v:ff", "SMS3", core::Call<&L::SetMessageScale, core::AsIs, core::AsIs, core::Fixed<2>>, "",
         LevelObjects},
        {"showmsgbox", "v:ssbi", "SHMB",
         core::Call<&L::ShowMessageBox, core::Text, core::Text, core::AsIs, core::MsToSeconds>, "", LevelObjects},
        {"savescreenshot", "v:v", "SVSS", levelmgr_cmds::CmdSaveScreenshot, "", PlayersFiles},
        {"setinputevents", "v:b", "EIPE", Flags::Set<&L::inputEvents>, "", LevelObjects},
        {"getleftxaxis", "f:v", "GLXA", levelmgr_cmds::CmdGetDeviceAxis<4096>, "", LevelObjects},
        {"getleftyaxis", "f:v", "GLYA", levelmgr_cmds::CmdGetDeviceAxis<4097>, "", LevelObjects},
        {"getrightxaxis", "f:v", "GRXA", levelmgr_cmds::CmdGetRightXAxis, "", LevelObjects},
        {"getrightyaxis", "f:v", "GRYA", levelmgr_cmds::CmdGetDeviceAxis<4098>, "", LevelObjects},
        {"updatecontainers", "v:v", "UPCT", core::Call<&L::UpdateContainers, core::Fixed<0>>, "", LevelObjects},
        {"setshowroom", "v:b", "STSW", Flags::Set<&L::showroom>, "", LevelObjects},
        {"restartlevel", "v:v", "RSTL", levelmgr_cmds::CmdRestartLevel, "", Open},
    };
    // Adding or removing a command stops the build until this number is changed too, which catches
    // a row lost or doubled by accident.
    static_assert(std::size(rows) == 62);
    return rows;
}

} // namespace game
