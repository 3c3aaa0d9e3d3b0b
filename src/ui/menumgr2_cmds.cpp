// The script commands of "cmenumgr2".
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "core/objmanager.h"
#include "core/services.h"
#include "core/tclmanager.h"
#include "ui/menuelement.h"
#include "ui/menumgr2.h"

namespace ui {
namespace {

CMenuMgr2* M(core::CBase* o) {
    return static_cast<CMenuMgr2*>(o);
}

CMenuElement* ElementAtPath(const std::string& path) {
    core::CObjManager* objects = core::GetObjManager();
    return objects != nullptr ? AsMenuElement(objects->Lookup(path)) : nullptr;
}

bool SetMouseCursor(core::CBase* o, core::CCommandPrototype* p) {
    if (CMenuElement* e = M(o)->ChildElement(p->ArgString(0)))
        M(o)->SetCursor(e);
    return true;
}
bool BuildGameList(core::CBase* o, core::CCommandPrototype*) {
    M(o)->gameListRequested = true;
    return true;
}
bool GetGameList(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, M(o)->GetGameList());
    return true;
}
// The profiles are saved games on disk: a script that came from another machine may not touch them.
bool ProfileWriteRefused(core::CBase* o, core::CCommandPrototype* p, const char* command) {
    if (core::ScriptMayWriteFiles(command))
        return false;
    p->Fail("%s.%s - scripts from another machine write no files.", o->GetName().c_str(), command);
    return true;
}
bool NewProfile(core::CBase* o, core::CCommandPrototype* p) {
    if (ProfileWriteRefused(o, p, "newprofile"))
        return false;
    M(o)->NewProfile(p->ArgText(0), p->ArgInt(1));
    return true;
}
bool SaveProfile(core::CBase* o, core::CCommandPrototype* p) {
    if (ProfileWriteRefused(o, p, "saveprofile"))
        return false;
    M(o)->SaveProfile(p->ArgString(0), p->ArgText(1), p->ArgInt(2));
    return true;
}
bool DeleteProfile(core::CBase* o, core::CCommandPrototype* p) {
    if (ProfileWriteRefused(o, p, "deleteprofile"))
        return false;
    M(o)->DeleteProfile(p->ArgString(0));
    return true;
}
bool LoadProfile(core::CBase* o, core::CCommandPrototype* p) {
    M(o)->LoadProfile(p->ArgString(0));
    return true;
}
bool GetActualProfile(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultText(0, M(o)->GetActualProfile());
    return true;
}
bool SetInputFocus(core::CBase* o, core::CCommandPrototype* p) {
    M(o)->SetInputFocus(ElementAtPath(p->ArgString(0)));
    return true;
}
bool SetMessageBox(core::CBase* o, core::CCommandPrototype* p) {
    if (CMenuElement* e = ElementAtPath(p->ArgString(0)))
        M(o)->SetMessageBox(e);
    return true;
}
// The root hears where the pointer is again; without a cursor element the pointer's own position counts.
bool ClearMessageBox(core::CBase* o, core::CCommandPrototype*) {
    CMenuMgr2* m = M(o);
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
    if (CMenuElement* e = M(o)->ChildElement(p->ArgString(0)))
        M(o)->SetRoot(e);
    return true;
}
bool IsStartedFirstTime(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultBool(0, CMenuMgr2::FirstStart());
    return true;
}
bool SetAttractMode(core::CBase* o, core::CCommandPrototype* p) {
    M(o)->attractMode = p->ArgBool(0);
    if (p->ArgBool(0))
        M(o)->RestartIdleTimer();
    return true;
}

const core::CommandDef MenuManagerCommands[] = {
    {"setmousecursor", "v:s", "STMC", SetMouseCursor, "setmousecursor 'string' "},
    {"buildgamelist", "v:v", "BGLI", BuildGameList, "buildgamelist"},
    {"getgamelist", "s:v", "GELI", GetGameList, "getgamelist"},
    {"newprofile", "v:si", "NWPR", NewProfile, "newprofile 'string' 'int'"},
    {"saveprofile", "v:ssi", "SVPR", SaveProfile, "saveprofile 'string' 'string' 'int'"},
    {"deleteprofile", "v:s", "DEPR", DeleteProfile, "deleteprofile 'string'"},
    {"loadprofile", "v:s", "LOPR", LoadProfile, "loadprofile 'string'"},
    {"getactualprofile", "s:v", "GTAP", GetActualProfile, "getactualprofile"},
    {"setinputfocus", "v:s", "STIF", SetInputFocus, "setinputfocus 'string'"},
    {"setmessagebox", "v:s", "STMB", SetMessageBox, "setmessagebox 'string'"},
    {"clearmessagebox", "v:v", "CLMB", ClearMessageBox, "clearmessagebox"},
    {"setroot", "v:s", "STRT", SetRoot, "setroot 'string'"},
    {"isstartedfirsttime", "b:v", "ISFT", IsStartedFirstTime, "isstartedfirsttime"},
    {"setattractmode", "v:b", "SETA", SetAttractMode, "setattractmode 'bool' "},
};

} // namespace

core::CommandTable CMenuMgr2::Commands() {
    return MenuManagerCommands;
}

} // namespace ui
