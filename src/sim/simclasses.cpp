#include "sim/simclasses.h"

#include "core/classlist.h"
#include "sim/effectctrl2.h"
#include "sim/collmgr.h"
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

void InstallSimClasses() {
    core::SetClassImplementation("cobjanimmgr", CObjAnimManager2::ClassInit, CObjAnimManager2::ClassFactory);
    core::SetClassImplementation("cobjanimctrl2", CObjAnimCtrl2::ClassInit, CObjAnimCtrl2::ClassFactory);
    core::SetClassImplementation("csplineanimctrl2", CSplineAnimCtrl2::ClassInit, CSplineAnimCtrl2::ClassFactory);
    core::SetClassImplementation("coffsetctrl2", COffsetCtrl2::ClassInit, COffsetCtrl2::ClassFactory);
    core::SetClassImplementation("ccoronactrl2", CCoronaCtrl2::ClassInit, CCoronaCtrl2::ClassFactory);
    core::SetClassImplementation("cglowctrl2", CGlowCtrl2::ClassInit, CGlowCtrl2::ClassFactory);
    core::SetClassImplementation("cfovctrl2", CFovCtrl2::ClassInit, CFovCtrl2::ClassFactory);
    core::SetClassImplementation("clightctrl2", CLightCtrl2::ClassInit, CLightCtrl2::ClassFactory);
    core::SetClassImplementation("ccollmgr", CCollMgr::ClassInit, CCollMgr::ClassFactory);
    core::SetClassImplementation("cfeeler", CFeeler::ClassInit, CFeeler::ClassFactory);
    core::SetClassImplementation("chealthctrl2", CHealthCtrl2::ClassInit, CHealthCtrl2::ClassFactory);
    core::SetClassImplementation("cphysicsctrl2", CPhysicsCtrl2::ClassInit, CPhysicsCtrl2::ClassFactory);
    core::SetClassImplementation("cvphysicsctrl2", CVPhysicsCtrl2::ClassInit, CVPhysicsCtrl2::ClassFactory);
    core::SetClassImplementation("cvehiclectrl2", CVehicleCtrl2::ClassInit, CVehicleCtrl2::ClassFactory);
    core::SetClassImplementation("cvehiclesys", CVehicleSys::ClassInit, CVehicleSys::ClassFactory);
    core::SetClassImplementation("cwaveanimctrl2", CWaveAnimCtrl2::ClassInit, CWaveAnimCtrl2::ClassFactory);
    core::SetClassImplementation("cobjcontainer", CObjContainer::ClassInit, CObjContainer::ClassFactory);
    core::SetClassImplementation("cobjhealthcontainer", CObjHealthContainer::ClassInit,
                                 CObjHealthContainer::ClassFactory);
    core::SetClassImplementation("cobjaicontainer", CObjAIContainer::ClassInit, CObjAIContainer::ClassFactory);
    core::SetClassImplementation("cobjguncontainer", CObjGunContainer::ClassInit, CObjGunContainer::ClassFactory);
    core::SetClassImplementation("ctrigger", CTrigger::ClassInit, core::NullFactory);
    core::SetClassImplementation("cboxtrigger", CBoxTrigger::ClassInit, CBoxTrigger::ClassFactory);
    core::SetClassImplementation("ccylindertrigger", CCylinderTrigger::ClassInit, CCylinderTrigger::ClassFactory);
    core::SetClassImplementation("cspheretrigger", CSphereTrigger::ClassInit, CSphereTrigger::ClassFactory);
}

} // namespace sim
