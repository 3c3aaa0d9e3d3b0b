// The script commands of "cmenumgr2".
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"

namespace ui {
namespace menumgr2_cmds {

// Accepts whatever core::LookupArgument can resolve, then narrows it to a menu element, so an
// object of another kind counts as not found. The cursor and root commands go through ChildElement
// instead, which takes just a direct child of the manager.
CMenuElement* ElementAtPath(const std::string& path) {
    return AsMenuElement(core::LookupArgument(path));
}

bool SetMouseCursor(core::CBase* o, core::CCommandPrototype* p) {
    CMenuMgr2* manager = core::Self<CMenuMgr2>(o);
    // A name that matches no child leaves the present cursor in place, so this command can swap
    // the cursor but not remove it.
    if (CMenuElement* e = manager->ChildElement(p->ArgString(0)))
        manager->SetCursor(e);
    return true;
}
bool RequestGameList(core::CBase* o, core::CCommandPrototype*) {
    // Nothing is listed here: the command just raises a flag on the manager. The script reads the
    // list with a separate command, getgamelist, which calls GetGameList directly.
    core::Self<CMenuMgr2>(o)->gameListRequested = true;
    return true;
}
bool SetInputFocus(core::CBase* o, core::CCommandPrototype* p) {
    // The lookup result goes through unchecked, so a path that finds nothing hands over a null
    // pointer, where setmessagebox would keep the old element.
    core::Self<CMenuMgr2>(o)->SetInputFocus(ElementAtPath(p->ArgString(0)));
    return true;
}
bool SetMessageBox(core::CBase* o, core::CCommandPrototype* p) {
    if (CMenuElement* e = ElementAtPath(p->ArgString(0)))
        core::Self<CMenuMgr2>(o)->SetMessageBox(e);
    return true;
}
// The root hears where the pointer is again; without a cursor element the pointer's own position counts.
bool ClearMessageBox(core::CBase* o, core::CCommandPrototype*) {
    CMenuMgr2* m = core::Self<CMenuMgr2>(o);
    // The box goes first, so that the move below is dispatched with no message box set.
    m->SetMessageBox(nullptr);
    if (m->Root() != nullptr) {
        math::Vec2 at = m->LastPointer();
        if (CMenuElement* cursor = m->Cursor())
            at = cursor->position;
        m->DispatchMouse(CMenuMgr2::MouseEvent::Move, at);
    }
    return true;
}
bool SetRoot(core::CBase* o, core::CCommandPrototype* p) {
    CMenuMgr2* manager = core::Self<CMenuMgr2>(o);
    if (CMenuElement* e = manager->ChildElement(p->ArgString(0)))
        manager->SetRoot(e);
    return true;
}
bool IsStartedFirstTime(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultBool(0, CMenuMgr2::FirstStart());
    return true;
}
// Turning attract mode on starts the idle time afresh.
bool SetAttractMode(core::CBase* o, core::CCommandPrototype* p) {
    CMenuMgr2* manager = core::Self<CMenuMgr2>(o);
    manager->attractMode = p->ArgBool(0);
    // Turning the mode off leaves the idle start as it was, and IdleMs keeps counting from there.
    if (p->ArgBool(0))
        manager->RestartIdleTimer();
    return true;
}

} // namespace menumgr2_cmds

core::CommandTable CMenuMgr2::Commands() {
    // The profiles are the player's own, saved games on disk: a script that came from another machine touches none.
    // The rest changes only the menu it runs on.
    using enum core::Mark;
    // The second column gives the result before the colon and the arguments after it: "v:ssi" on
    // saveprofile returns nothing and takes two strings and an integer, in the order of
    // SaveProfile's parameters. The last column is the mark: the commands that create, save, load
    // or delete a profile carry PlayersProfile, so a new command of that kind needs it too.
    static const core::CommandDef rows[] = {
        {"setmousecursor", "v:s", "STMC", menumgr2_cmds::SetMouseCursor, "setmousecursor 'string' ", LevelObjects},
        {"buildgamelist", "v:v", "BGLI", menumgr2_cmds::RequestGameList, "buildgamelist", LevelObjects},
        {"getgamelist", "s:v", "GELI", core::CallText<&CMenuMgr2::GetGameList>, "getgamelist", Open},
        {"newprofile", "v:si", "NWPR", core::Call<&CMenuMgr2::NewProfile, core::Text>, "newprofile 'string' 'int'",
         PlayersProfile},
        {"saveprofile", "v:ssi", "SVPR", core::Call<&CMenuMgr2::SaveProfile, core::AsIs, core::Text>,
         "saveprofile 'string' 'string' 'int'", PlayersProfile},
        {"deleteprofile", "v:s", "DEPR", core::Call<&CMenuMgr2::DeleteProfile>, "deleteprofile 'string'",
         PlayersProfile},
        {"loadprofile", "v:s", "LOPR", core::Call<&CMenuMgr2::LoadProfile>, "loadprofile 'string'", PlayersProfile},
        {"getactualprofile", "s:v", "GTAP", core::CallText<&CMenuMgr2::GetActualProfile>, "getactualprofile", Open},
        {"setinputfocus", "v:s", "STIF", menumgr2_cmds::SetInputFocus, "setinputfocus 'string'", LevelObjects},
        {"setmessagebox", "v:s", "STMB", menumgr2_cmds::SetMessageBox, "setmessagebox 'string'", LevelObjects},
        {"clearmessagebox", "v:v", "CLMB", menumgr2_cmds::ClearMessageBox, "clearmessagebox", LevelObjects},
        {"setroot", "v:s", "STRT", menumgr2_cmds::SetRoot, "setroot 'string'", LevelObjects},
        {"isstartedfirsttime", "b:v", "ISFT", menumgr2_cmds::IsStartedFirstTime, "isstartedfirsttime", Open},
        {"setattractmode", "v:b", "SETA", menumgr2_cmds::SetAttractMode, "setattractmode 'bool' ", LevelObjects},
    };
    return rows;
}

} // namespace ui
