// The script commands of the level manager "/sys/levelmgr".
#include "app/interfaces.h"
#include "app/services.h"
#include "core/classdescriptor.h"
#include "core/commandprototype.h"
#include "game/levelmgr.h"

namespace game {
namespace {

// The next finished frame is written as a numbered BMP file.
bool CmdSaveScreenshot(core::CBase* o, core::CCommandPrototype*) {
    static_cast<CLevelMgr*>(o)->screenshotRequested = true;
    return true;
}

// The input device's raw axis as a signed 16-bit value scaled to -1..1 (just below 1 at the top).
template <int AxisCode> bool CmdGetDeviceAxis(core::CBase*, core::CCommandPrototype* p) {
    app::IInputManager* input = app::GetInputManager();
    const auto raw = static_cast<int16_t>(input ? input->GetDeviceAxis(AxisCode) : 0);
    p->SetResultFloat(0, static_cast<float>(raw) * (1.0f / 32768.0f));
    return true;
}

// The input manager's right stick x: dead zone and response curve applied.
bool CmdGetRightXAxis(core::CBase*, core::CCommandPrototype* p) {
    app::IInputManager* input = app::GetInputManager();
    p->SetResultFloat(0, input ? input->GetStickAxis(2) : 0.0f);
    return true;
}

const core::CommandDef LevelManagerCommands[] = {
    {"savescreenshot", "v:v", "SVSS", CmdSaveScreenshot, ""},
    {"getleftxaxis", "f:v", "GLXA", CmdGetDeviceAxis<4096>, ""},
    {"getleftyaxis", "f:v", "GLYA", CmdGetDeviceAxis<4097>, ""},
    {"getrightxaxis", "f:v", "GRXA", CmdGetRightXAxis, ""},
    {"getrightyaxis", "f:v", "GRYA", CmdGetDeviceAxis<4098>, ""},
};

} // namespace

void CLevelMgr::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, LevelManagerCommands);
}

} // namespace game
