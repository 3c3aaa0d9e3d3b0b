// The script commands of the game manager "/sys/gamemgr".
#include "app/interfaces.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/lastingchanges.h"
#include "game/gamemanager.h"
#include "game/services.h"

namespace game {
namespace {

// Gives the handlers below one way to the manager's options block. It returns a reference, not a
// copy, so what a handler sets is set in the manager itself. OptionsOf passes the same block on as
// a pointer for the commands that are built from templates.
OptionsBlock& Options(core::CBase* o) {
    return core::Self<CGameManager>(o)->Options();
}

// Shares AddMission with CmdAddMission2. This shorter form has no picture argument, so it passes
// an empty string in that place.
bool CmdAddMission(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CGameManager>(o)->AddMission(p->ArgText(0), p->ArgString(1), "");
    return true;
}
bool CmdAddMission2(core::CBase* o, core::CCommandPrototype* p) {
    // The picture is argument 3, not 2, because TEXT takes index 2 in the "v:ssss" signature.
    core::Self<CGameManager>(o)->AddMission(p->ArgText(0), p->ArgString(1), p->ArgString(3));
    return true;
}
// Takes its arguments in the same layout as addmission2 but adds to the showroom list, whose size
// later bounds setfreeshowrooms.
bool CmdAddShowroom(core::CBase* o, core::CCommandPrototype* p) {
    core::Self<CGameManager>(o)->AddShowroom(p->ArgText(0), p->ArgString(1), p->ArgString(3));
    return true;
}

// The options block the flag and number commands read and write, at the offset each names.
OptionsBlock* OptionsOf(core::CBase* o, core::CCommandPrototype*) {
    return &Options(o);
}
using OptionsCommand = core::On<&OptionsOf>;

// The offset is a template argument, so each option gets a handler of its own that fits a table
// row as a plain CommandHandler. The script supplies only the value and cannot choose which field
// is written.
template <size_t Offset>
constexpr core::CommandHandler CmdSetFlag = &OptionsCommand::Call<&OptionsBlock::SetFlag, core::Fixed<Offset>>;
template <size_t Offset>
constexpr core::CommandHandler CmdGetFlag = &OptionsCommand::Call<&OptionsBlock::GetFlag, core::Fixed<Offset>>;
template <size_t Offset>
constexpr core::CommandHandler CmdSetInt = &OptionsCommand::Call<&OptionsBlock::SetInt, core::Fixed<Offset>>;
template <size_t Offset>
constexpr core::CommandHandler CmdGetInt = &OptionsCommand::Call<&OptionsBlock::GetInt, core::Fixed<Offset>>;

// The answer is a constant: "setsubtitles" is bound to core::CommandNoOp, so no script call
// changes what is reported here.
bool CmdGetSubtitles(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultString(0, "off");
    return true;
}
// Constant for the same reason as the subtitles: "setlanguage" is a no-op in the table.
bool CmdGetLanguage(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultString(0, "english");
    return true;
}

// The count is compared unsigned, so a negative value is as large as the list allows.
int32_t LimitToList(int32_t value, size_t listSize) {
    uint32_t limit = static_cast<uint32_t>(listSize);
    // With a list of 5, a value of 3 stays 3 and 9 becomes 5. A value of -1 turns into 4294967295
    // when unsigned and so becomes 5 too. An empty list gives 0 for every input.
    return static_cast<int32_t>(static_cast<uint32_t>(value) > limit ? limit : static_cast<uint32_t>(value));
}
// The limit is the mission list's size at the moment of the call. A script therefore has to add
// its missions first: called while the list is empty, this stores 0 whatever number was asked for.
bool CmdSetFreeMissions(core::CBase* o, core::CCommandPrototype* p) {
    Options(o).SetInt(OptionsBlock::FreeMissions,
                      LimitToList(p->ArgInt(0), core::Self<CGameManager>(o)->Missions().size()));
    return true;
}
// Follows the rule of CmdSetFreeMissions, but measured against the showroom list, so the showrooms
// must be added before this is called.
bool CmdSetFreeShowrooms(core::CBase* o, core::CCommandPrototype* p) {
    Options(o).SetInt(OptionsBlock::FreeShowrooms,
                      LimitToList(p->ArgInt(0), core::Self<CGameManager>(o)->Showrooms().size()));
    return true;
}

// Reads the copy in the options, not the running level's own array. CLevelMgr::LoadLevel copies
// these values into the level, and they come back in MissionWon or when a finished level exits, so
// a change made during a level does not show here before that.
bool CmdGetGameVar(core::CBase* o, core::CCommandPrototype* p) {
    // The unsigned cast lets a single comparison refuse both ends of the range: an index of -1
    // becomes 4294967295 and fails the test just as GameVarCount itself does.
    uint32_t index = static_cast<uint32_t>(p->ArgInt(0));
    if (index >= static_cast<uint32_t>(OptionsBlock::GameVarCount))
        return p->Fail("gamevar does not exists!");
    p->SetResultInt(0, Options(o).GetGameVar(static_cast<int>(index)));
    return true;
}

// Uses nothing of the manager, hence the unnamed object parameter; the text comes from the free
// function GetKeyName.
bool CmdGetKeyName(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultString(0, GetKeyName(p->ArgInt(0)));
    return true;
}

// What the next level's start shows or loads: code from another machine sets it only until the match or the level it
// ran in ends.
void KeepLevelText(core::CCommandPrototype* p, std::string CGameManager::*field, const CGameManager& game) {
    // The capture copies the text as it is now, so callers must call this before they assign;
    // afterwards it would record the new text as the one to restore. The manager is not captured
    // but looked up again when the restore runs, and if there is none by then, nothing is written.
    core::KeepAsFound("the game manager's " + p->name, [field, found = game.*field] {
        if (CGameManager* now = GetGameManager())
            now->*field = found;
    });
}

// One body serves several text fields: the member pointer is a template argument, so the field
// that is saved and the field that is assigned cannot differ. The table uses it for loadingText
// and loadingCaption.
template <std::string CGameManager::*Field> bool CmdSetLevelText(core::CBase* o, core::CCommandPrototype* p) {
    KeepLevelText(p, Field, *core::Self<CGameManager>(o));
    core::Self<CGameManager>(o)->*Field = p->ArgText(0);
    return true;
}

// Kept apart from CmdSetLevelText because the picture is read with ArgString, where the template
// reads its text with ArgText.
bool CmdSetLoadingScreen(core::CBase* o, core::CCommandPrototype* p) {
    KeepLevelText(p, &CGameManager::loadingScreen, *core::Self<CGameManager>(o));
    core::Self<CGameManager>(o)->loadingScreen = p->ArgString(0);
    return true;
}

// The new name goes through SetStartLevelName, while the restore set up by KeepLevelText writes
// the startLevel field directly. Anything added to the setter would therefore not run when the old
// name is put back.
bool CmdSetStartLevelName(core::CBase* o, core::CCommandPrototype* p) {
    KeepLevelText(p, &CGameManager::startLevel, *core::Self<CGameManager>(o));
    core::Self<CGameManager>(o)->SetStartLevelName(p->ArgString(0));
    return true;
}

} // namespace

// "startlevel", "restartlevel" and "clearmem" replace the interpreter or the level that runs the calling script,
// so they are recorded and served by the main loop between frames.
core::CommandTable CGameManager::Commands() {
    using G = CGameManager;
    // The player's own options and progress, which a profile keeps, and the missions that progress counts: code from
    // another machine changes none. A level may end itself, but which level this machine plays next is its own.
    using enum core::Mark;
    // Each row holds the name, signature, four-character code, handler, usage text and mark. In
    // the signature the result stands before the colon and the arguments after it: "i:i" takes an
    // integer and returns one, "v:ssss" takes four strings and returns nothing. The signature has
    // to match the indexes its handler reads; CmdAddShowroom reads argument 3 and so needs four
    // letters. The handlers above do not test where a call comes from, so a new command that
    // changes the player's options or progress needs the fitting mark in its row.
    static const core::CommandDef rows[] = {
        {"startlevel", "v:s", "STLV", core::Call<&G::RequestStartLevel>, "startlevel NAME", NetworkRole},
        {"setstartlevelname", "v:s", "STLN", CmdSetStartLevelName, "setstartlevelname NAME", Open},
        {"restartlevel", "v:v", "RSLc", core::Call<&G::RequestRestartLevel>, "restartlevel", Open},
        {"exitlevel", "v:v", "EXLV", core::Call<&G::QuitLevel>, "exitlevel", Open},
        {"exitmenu", "v:v", "EXME", core::Call<&G::RequestLeaveMenu>, "exitmenu", NetworkRole},
        {"clearmem", "v:v", "CLRM", core::Call<&G::RequestClearMem>, "clearmem", Open},
        {"addmission", "v:sss", "ADDc", CmdAddMission, "addmission TITLE LEVEL TEXT", PlayersProgress},
        {"addmission2", "v:ssss", "ADDM", CmdAddMission2, "addmission2 TITLE LEVEL TEXT PICTURE", PlayersProgress},
        {"addshowroom", "v:ssss", "ADSR", CmdAddShowroom, "addshowroom TITLE LEVEL TEXT PICTURE", PlayersProgress},
        {"clearmission", "v:v", "CLSM", core::Call<&G::ClearMissions>, "clearmission", PlayersProgress},
        {"setinvertaxis", "v:b", "STIA", CmdSetFlag<OptionsBlock::InvertAxis>, "setinvertaxis BOOL", PlayersProfile},
        {"getinvertaxis", "b:v", "GTIA", CmdGetFlag<OptionsBlock::InvertAxis>, "getinvertaxis", Open},
        {"setautocenter", "v:b", "STAC", CmdSetFlag<OptionsBlock::AutoCenter>, "setautocenter BOOL", PlayersProfile},
        {"getautocenter", "b:v", "GTAC", CmdGetFlag<OptionsBlock::AutoCenter>, "getautocenter", Open},
        {"setjetprofi", "v:b", "STJP", CmdSetFlag<OptionsBlock::JetProfi>, "setjetprofi BOOL", PlayersProfile},
        {"getjetprofi", "b:v", "GTJP", CmdGetFlag<OptionsBlock::JetProfi>, "getjetprofi", Open},
        {"setctrlsetting", "v:i", "STCS", CmdSetInt<OptionsBlock::ControlSetting>, "setctrlsetting INT",
         PlayersProfile},
        {"getctrlsetting", "i:v", "GTCS", CmdGetInt<OptionsBlock::ControlSetting>, "getctrlsetting", Open},
        {"sethelp", "v:b", "STHP", CmdSetFlag<OptionsBlock::Help>, "sethelp BOOL", PlayersProfile},
        {"gethelp", "b:v", "GTHP", CmdGetFlag<OptionsBlock::Help>, "gethelp", Open},
        {"setsubtitles", "v:s", "STSc", core::CommandNoOp, "setsubtitles STRING", Open},
        {"getsubtitles", "s:v", "GTSc", CmdGetSubtitles, "getsubtitles", Open},
        {"setlanguage", "v:s", "STLc", core::CommandNoOp, "setlanguage STRING", Open},
        {"getlanguage", "s:v", "GTLc", CmdGetLanguage, "getlanguage", Open},
        {"setfreemissions", "v:i", "SFRM", CmdSetFreeMissions, "setfreemissions INT", PlayersProgress},
        {"getfreemissions", "i:v", "GFRM", CmdGetInt<OptionsBlock::FreeMissions>, "getfreemissions", Open},
        {"getlastmissionplayed", "i:v", "GLMP", CmdGetInt<OptionsBlock::LastMission>, "getlastmissionplayed", Open},
        {"setfreeshowrooms", "v:i", "STSR", CmdSetFreeShowrooms, "setfreeshowrooms INT", PlayersProgress},
        {"getfreeshowrooms", "i:v", "GTSR", CmdGetInt<OptionsBlock::FreeShowrooms>, "getfreeshowrooms", Open},
        {"getgamevar", "i:i", "GTGV", CmdGetGameVar, "getgamevar INDEX", Open},
        {"setmaxcontinues", "v:i", "SMCT", CmdSetInt<OptionsBlock::MaxContinues>, "setmaxcontinues INT",
         PlayersProfile},
        {"resetcontinues", "v:v", "RTCT", core::CommandNoOp, "resetcontinues", Open},
        {"getsavegamename", "s:v", "GSGN", OptionsCommand::CallText<&OptionsBlock::GetProfileName>, "getsavegamename",
         Open},
        {"setloadingtext", "v:s", "SLGT", CmdSetLevelText<&G::loadingText>, "setloadingtext TEXT", Open},
        {"setloadingcaption", "v:s", "SLGC", CmdSetLevelText<&G::loadingCaption>, "setloadingcaption TEXT", Open},
        {"setloadingscreen", "v:s", "SLGS", CmdSetLoadingScreen, "setloadingscreen PICTURE", Open},
        {"getkeyname", "s:i", "GTKN", CmdGetKeyName, "getkeyname CODE", Open},
    };
    // The array is static, so its rows still exist after the function returns.
    return rows;
}

} // namespace game
