// The script commands of the input manager "/sys/inputmgr". The force-feedback commands are kept for the
// scripts that call them and do nothing.
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "media/inputmgr.h"

namespace media {
namespace {

CInputMgr* Self(core::CBase* o) {
    return static_cast<CInputMgr*>(o);
}

bool CmdAccept(core::CBase*, core::CCommandPrototype*) {
    return true;
}

// Only "mouse" means anything: it switches the mouse bit of the device mask.
bool CmdSetInputDevice(core::CBase* o, core::CCommandPrototype* p) {
    if (p->ArgString(0) == "mouse") {
        if (p->ArgBool(1))
            Self(o)->deviceMask |= 2u;
        else
            Self(o)->deviceMask &= ~2u;
    }
    return true;
}

// No rumble is ever active.
bool CmdIsRumbleActive(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultBool(0, false);
    return true;
}

bool CmdChangeDevice(core::CBase* o, core::CCommandPrototype* p) {
    p->SetResultBool(0, Self(o)->ChangeDevice(p->ArgString(0)));
    return true;
}

bool CmdGetDeviceList(core::CBase* o, core::CCommandPrototype* p) {
    const CInputDevice* device = Self(o)->Device();
    p->SetResultString(0, device ? device->GetDeviceList() : std::string());
    return true;
}

bool CmdSetInputSelection(core::CBase* o, core::CCommandPrototype* p) {
    if (CInputDevice* device = Self(o)->Device())
        device->selectionActive = p->ArgBool(0);
    return true;
}

const core::CommandDef InputManagerCommands[] = {
    {"createeffect", "v:s", "CRBL", CmdAccept, "createrumble 'string'"},
    {"addeffectstate", "v:iff", "ADDF", CmdAccept, "addeffect 'int' 'float' 'float'"},
    {"starteffect", "v:sb", "STRE", CmdAccept, "starteffect 'string' 'bool'"},
    {"stopeffect", "v:v", "STOP", CmdAccept, ""},
    {"activaterumble", "v:b", "ACRB", CmdAccept, ""},
    {"isrumbleactive", "b:v", "IRBA", CmdIsRumbleActive, ""},
    {"setinputdevice", "v:sb", "SIPD", CmdSetInputDevice, "setinputdevice [device] [0|1]"},
    {"changedevice", "b:s", "CHGD", CmdChangeDevice, "changedevice 'string'"},
    {"getdevicelist", "s:v", "GEDL", CmdGetDeviceList, ""},
    {"setinputselection", "v:b", "SELI", CmdSetInputSelection, "setinputselection 'bool'"},
};

} // namespace

core::CommandTable CInputMgr::Commands() {
    return InputManagerCommands;
}

} // namespace media
