// The script commands of the level manager "/sys/levelmgr".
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

const core::CommandDef LevelManagerCommands[] = {
    {"savescreenshot", "v:v", "SVSS", CmdSaveScreenshot, ""},
};

} // namespace

void CLevelMgr::RegisterCommands(core::CClassDescriptor* descriptor) {
    core::RegisterCommandTable(descriptor, LevelManagerCommands);
}

} // namespace game
