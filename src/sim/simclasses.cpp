/*
 * Ties script class names to the C++ types that implement them, passing along a type's command
 * table where one is given. InstallSimClasses is a flat list of calls to core::RegisterScriptClass
 * and keeps no state of its own.
 */
#include "sim/simclasses.h"

#include "core/scriptclass.h"
#include "sim/collmgr.h"
#include "sim/effectctrl2.h"
#include "sim/feeler.h"
#include "sim/healthctrl2.h"
#include "sim/objanimctrl2.h"
#include "sim/objanimmgr.h"
#include "sim/objcontainer.h"
#include "sim/objhealthcontainer.h"
#include "sim/offsetctrl2.h"
#include "sim/physicsctrl2.h"
#include "sim/splineanimctrl2.h"
#include "sim/trigger.h"
#include "sim/vehiclectrl2.h"
#include "sim/waveanimctrl2.h"

namespace sim {

// A new simulation class needs its header included above and a line here, with its Commands()
// table if scripts are to call commands that the class itself adds.
void InstallSimClasses() {
    // The script name is a separate string and need not match the C++ name: this type ends in 2,
    // its script name does not.
    core::RegisterScriptClass<CObjAnimManager2>("cobjanimmgr", {CObjAnimManager2::Commands()});
    core::RegisterScriptClass<CObjAnimCtrl2>("cobjanimctrl2", {CObjAnimCtrl2::Commands()});
    // This table holds only what the spline controller adds to, or lists again from, the commands
    // of "cobjanimctrl2".
    core::RegisterScriptClass<CSplineAnimCtrl2>("csplineanimctrl2", {CSplineAnimCtrl2::Commands()});
    core::RegisterScriptClass<COffsetCtrl2>("coffsetctrl2", {COffsetCtrl2::Commands()});
    core::RegisterScriptClass<CCoronaCtrl2>("ccoronactrl2", {CCoronaCtrl2::Commands()});
    core::RegisterScriptClass<CGlowCtrl2>("cglowctrl2", {CGlowCtrl2::Commands()});
    core::RegisterScriptClass<CFovCtrl2>("cfovctrl2", {CFovCtrl2::Commands()});
    core::RegisterScriptClass<CLightCtrl2>("clightctrl2", {CLightCtrl2::Commands()});
    core::RegisterScriptClass<CCollMgr>("ccollmgr", {CCollMgr::Commands()});
    core::RegisterScriptClass<CFeeler>("cfeeler", {CFeeler::Commands()});
    core::RegisterScriptClass<CHealthCtrl2>("chealthctrl2", {CHealthCtrl2::Commands()});
    core::RegisterScriptClass<CPhysicsCtrl2>("cphysicsctrl2", {CPhysicsCtrl2::Commands()});
    // Registered without a command table, like the vehicle controller and the vehicle system
    // below.
    core::RegisterScriptClass<CVPhysicsCtrl2>("cvphysicsctrl2");
    core::RegisterScriptClass<CVehicleCtrl2>("cvehiclectrl2");
    core::RegisterScriptClass<CVehicleSys>("cvehiclesys");
    core::RegisterScriptClass<CWaveAnimCtrl2>("cwaveanimctrl2", {CWaveAnimCtrl2::Commands()});
    core::RegisterScriptClass<CObjContainer>("cobjcontainer", {CObjContainer::Commands()});
    core::RegisterScriptClass<CObjHealthContainer>("cobjhealthcontainer", {CObjHealthContainer::Commands()});
    core::RegisterScriptClass<CObjAIContainer>("cobjaicontainer", {CObjAIContainer::Commands()});
    core::RegisterScriptClass<CObjGunContainer>("cobjguncontainer", {CObjGunContainer::Commands()});
    // The general trigger and its three shapes are separate script classes, each with its own
    // table.
    core::RegisterScriptClass<CTrigger>("ctrigger", {CTrigger::Commands()});
    core::RegisterScriptClass<CBoxTrigger>("cboxtrigger", {CBoxTrigger::Commands()});
    core::RegisterScriptClass<CCylinderTrigger>("ccylindertrigger", {CCylinderTrigger::Commands()});
    core::RegisterScriptClass<CSphereTrigger>("cspheretrigger", {CSphereTrigger::Commands()});
}

} // namespace sim
