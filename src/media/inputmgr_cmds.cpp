// The script commands of the input manager "/sys/inputmgr". The force-feedback commands are kept for the
// scripts that call them and do nothing.
#include "core/classdescriptor.h"
#include "core/commandbinding.h"
#include "core/commandprototype.h"
#include "media/inputmgr.h"

namespace media {
namespace {

// Only "mouse" means anything: it switches the mouse bit of the device mask.
bool CmdSetInputDevice(core::CBase* o, core::CCommandPrototype* p) {
    if (p->ArgString(0) == "mouse") {
        if (p->ArgBool(1))
            core::Self<CInputMgr>(o)->deviceMask |= 2u;
        else
            core::Self<CInputMgr>(o)->deviceMask &= ~2u;
    }
    return true;
}

// No rumble is ever active.
bool CmdIsRumbleActive(core::CBase*, core::CCommandPrototype* p) {
    p->SetResultBool(0, false);
    return true;
}

bool CmdGetDeviceList(core::CBase* o, core::CCommandPrototype* p) {
    const CInputDevice* device = core::Self<CInputMgr>(o)->Device();
    p->SetResultString(0, device ? device->GetDeviceList() : std::string());
    return true;
}

bool CmdSetInputSelection(core::CBase* o, core::CCommandPrototype* p) {
    if (CInputDevice* device = core::Self<CInputMgr>(o)->Device())
        device->selectionActive = p->ArgBool(0);
    return true;
}

const core::CommandDef InputManagerCommands[] = {
    {"createeffect", "v:s", "CRBL", core::CommandNoOp, "createrumble 'string'", core::Mark::Open},
    {"addeffectstate", "v:iff", "ADDF", core::CommandNoOp, "addeffect 'int' 'float' 'float'", core::Mark::Open},
    {"starteffect", "v:sb", "STRE", core::CommandNoOp, "starteffect 'string' 'bool'", core::Mark::Open},
    {"stopeffect", "v:v", "STOP", core::CommandNoOp, "", core::Mark::Open},
    {"activaterumble", "v:b", "ACRB", core::CommandNoOp, "", core::Mark::Open},
    {"isrumbleactive", "b:v", "IRBA", CmdIsRumbleActive, "", core::Mark::Open},
    {"setinputdevice", "v:sb", "SIPD", CmdSetInputDevice, "setinputdevice [device] [0|1]", core::Mark::InputDevices},
    {"changedevice", "b:s", "CHGD", core::Call<&CInputMgr::ChangeDevice>, "changedevice 'string'",
     core::Mark::InputDevices},
    {"getdevicelist", "s:v", "GEDL", CmdGetDeviceList, "", core::Mark::Open},
    {"setinputselection", "v:b", "SELI", CmdSetInputSelection, "setinputselection 'bool'", core::Mark::InputDevices},
};

} // namespace

core::CommandTable CInputMgr::Commands() {
    return InputManagerCommands;
}

} // namespace media
